/*
 * Derives a notification's hints, vendor prefix and icon from the main bundle's identifier and
 * name; each call reads the identifier afresh from the info dictionary.
 */
#include "notifications/NotificationHints.h"

#include "foundation/Bundle.h"

#include <QDir>
#include <QFileInfo>
#include <QUrl>

namespace notifications {

namespace {

// A missing or non-string identifier reads as empty, which forContent and applicationIcon treat as
// no identifier.
QString identifier()
{
    return foundation::Bundle::main()
        .stringForInfoDictionaryKey(QStringLiteral("CFBundleIdentifier"))
        .value_or(QString());
}

} // namespace

QVariantMap NotificationHints::forContent(const NotificationContent& content)
{
    QVariantMap hints;
    if (const QString entry = identifier(); !entry.isEmpty())
        hints.insert(QStringLiteral("desktop-entry"), entry);
    if (content.sound)
        hints.insert(QStringLiteral("sound-name"), content.sound->name());
    const QString prefix = vendorPrefix();
    for (auto it = content.userInfo.cbegin(); it != content.userInfo.cend(); ++it)
        hints.insert(prefix + it.key(), it.value());
    return hints;
}

QString NotificationHints::vendorPrefix()
{
    const QStringList parts = identifier().split(QLatin1Char('.'), Qt::SkipEmptyParts);
    // app.marlune.Marlune gives marlune; a one-part identifier gives that part; an empty
    // identifier gives nothing, and the bundle name is tried.
    QString vendor = parts.size() >= 2 ? parts.at(1) : parts.value(0);
    if (vendor.isEmpty())
        vendor =
            foundation::Bundle::main().stringForInfoDictionaryKey(QStringLiteral("CFBundleName")).value_or(QString());
    // With no identifier and no name the prefix is x--.
    return QStringLiteral("x-%1-").arg(vendor.toLower());
}

QString NotificationHints::applicationIcon()
{
    const QString name = identifier();
    if (name.isEmpty())
        return {};
    // <prefix>/share/MarluneMac beside <prefix>/share/icons.
    const QFileInfo installed(QDir(foundation::Bundle::main().resourcePath())
                                  .filePath(QStringLiteral("../icons/hicolor/128x128/apps/%1.png").arg(name)));
    // Only an existing regular file is used; canonicalFilePath resolves the .. step and any links.
    if (installed.isFile())
        return QUrl::fromLocalFile(installed.canonicalFilePath()).toString();
    // Otherwise the identifier names the icon in the icon theme.
    return name;
}

} // namespace notifications
