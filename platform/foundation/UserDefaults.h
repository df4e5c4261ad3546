#pragma once

#include <QString>

#include <memory>
#include <optional>

class QSettings;

namespace foundation {

// The user's persistent key-value store: strings under keys, kept in an INI file under the
// XDG configuration folder ($XDG_CONFIG_HOME/Marlune/MarluneMac.conf).
class UserDefaults {
public:
    // The store of this user. Tests point it at another folder with setStandardDirectory.
    static UserDefaults& standard();
    // Places the standard store's file in `directory` (for tests); an empty text restores the
    // XDG location.
    static void setStandardDirectory(const QString& directory);

    explicit UserDefaults(const QString& filePath);
    ~UserDefaults();

    std::optional<QString> string(const QString& key) const;
    void setString(const QString& key, const QString& value);
    void removeObject(const QString& key);

    QString filePath() const;

private:
    std::unique_ptr<QSettings> m_settings;
};

} // namespace foundation
