#pragma once

#include <QString>
#include <QVariant>
#include <QVariantMap>

#include <optional>

namespace foundation {

// The application's bundle: its information dictionary (name, version and the application's
// settings, filled in at build time) and its resource folder.
class Bundle {
public:
    static Bundle& main();

    // The value under `key`, or an invalid QVariant when the dictionary has none.
    QVariant objectForInfoDictionaryKey(const QString& key) const;
    // The value under `key` when it is a string (an empty string counts).
    std::optional<QString> stringForInfoDictionaryKey(const QString& key) const;

    const QVariantMap& infoDictionary() const { return m_info; }
    // Replaces the whole dictionary (tests; values need not be strings).
    void setInfoDictionary(QVariantMap info) { m_info = std::move(info); }
    // The dictionary the build filled in.
    static QVariantMap builtInInfoDictionary();

    // Folder of the application's resources: $MARLUNE_RESOURCES_DIR when set, else
    // <binary>/../share/MarluneMac when it exists, else <binary>/Resources.
    QString resourcePath() const;

private:
    Bundle();
    QVariantMap m_info;
};

} // namespace foundation
