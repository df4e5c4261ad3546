/*
 * Builds the application icon from the size folders bundled in the resources, and falls back to
 * the icon theme under the bundle identifier.
 */
#include "ApplicationIcon.h"

#include "foundation/Bundle.h"

#include <QDir>

namespace ui {

QString ApplicationIcon::name()
{
    return foundation::Bundle::main()
        .stringForInfoDictionaryKey(QStringLiteral("CFBundleIdentifier"))
        .value_or(QString());
}

QIcon ApplicationIcon::icon()
{
    const QString file = QStringLiteral("apps/%1.png").arg(name());
    QIcon icon;
    const QDir sizes(QStringLiteral(":/icons/hicolor"));
    for (const QString& folder : sizes.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        // A folder named "32x32" gives a side of 32; a name without a leading number gives 0 and
        // is skipped.
        const int side = folder.section(QLatin1Char('x'), 0, 0).toInt();
        if (const QString path = sizes.filePath(folder + QLatin1Char('/') + file); side > 0 && QFile::exists(path))
            icon.addFile(path, QSize(side, side));
    }
    if (icon.isNull() && !name().isEmpty())
        icon = QIcon::fromTheme(name());
    return icon;
}

} // namespace ui
