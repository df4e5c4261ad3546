/*
 * Provides one process-wide bundle whose info dictionary is fixed when the binary is built, with
 * typed lookups and a resource directory resolved on each call.
 */
#include "foundation/Bundle.h"

#include "foundation/BundleInfo.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

namespace foundation {

Bundle& Bundle::main()
{
    // A function-local static: built on first use, and the language runs its initialization once
    // even under concurrent first calls.
    static Bundle bundle;
    return bundle;
}

Bundle::Bundle() : m_info(builtInInfoDictionary()) {}

QVariantMap Bundle::builtInInfoDictionary()
{
    QVariantMap info{
        {"CFBundleDisplayName", QStringLiteral(MARLUNE_BUNDLE_DISPLAY_NAME)},
        {"CFBundleName", QStringLiteral(MARLUNE_BUNDLE_NAME)},
        // Names the desktop entry and the icon.
        {"CFBundleIdentifier", QStringLiteral(MARLUNE_BUNDLE_IDENTIFIER)},
        {"CFBundleShortVersionString", QStringLiteral(MARLUNE_BUNDLE_SHORT_VERSION)},
        {"CFBundleVersion", QStringLiteral(MARLUNE_BUNDLE_VERSION)},
        // The application's settings.
        {"MarluneWebhookBaseURL", QStringLiteral(MARLUNE_BUNDLE_WEBHOOK_BASE_URL)},
        {"MarluneWebsiteURL", QStringLiteral(MARLUNE_BUNDLE_WEBSITE_URL)},
        {"MarluneFunctionsRegion", QStringLiteral(MARLUNE_BUNDLE_FUNCTIONS_REGION)},
        {"MarluneFunctionsDomain", QStringLiteral(MARLUNE_BUNDLE_FUNCTIONS_DOMAIN)},
    };
    // The update feed only when the build names one: without it the updater never checks.
    if (const QString feed = QStringLiteral(MARLUNE_BUNDLE_UPDATE_FEED_URL); !feed.isEmpty())
        info.insert(QStringLiteral("MarluneUpdateFeedURL"), feed);
    return info;
}

QVariant Bundle::objectForInfoDictionaryKey(const QString& key) const
{
    return m_info.value(key);
}

std::optional<QString> Bundle::stringForInfoDictionaryKey(const QString& key) const
{
    const QVariant value = m_info.value(key);
    // A missing key yields an invalid QVariant, so it returns nothing, just as for a value of
    // another type.
    if (value.typeId() != QMetaType::QString)
        return std::nullopt;
    return value.toString();
}

QString Bundle::resourcePath() const
{
    // The environment variable, when set and non-empty, overrides every other location.
    const QString env = qEnvironmentVariable("MARLUNE_RESOURCES_DIR");
    if (!env.isEmpty())
        return env;
    const QString binDir = QCoreApplication::applicationDirPath();
    const QString installed = QDir(binDir).filePath("../share/MarluneMac");
    // The install tree's share directory is used only if it exists, and is returned in canonical
    // form; otherwise the Resources directory beside the binary is returned without checking that
    // it exists.
    if (QFileInfo(installed).isDir())
        return QDir(installed).canonicalPath();
    return QDir(binDir).filePath("Resources");
}

} // namespace foundation
