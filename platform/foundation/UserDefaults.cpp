/*
 * Provides the per-user settings store over an INI QSettings file, with a standard instance
 * created on first use in a folder that tests can redirect. Each write is synced to the file at
 * once.
 */
#include "foundation/UserDefaults.h"

#include <QDir>
#include <QSettings>
#include <QStandardPaths>

namespace foundation {

namespace {
// Empty means the XDG configuration folder is used.
QString& standardDirectoryOverride()
{
    static QString dir;
    return dir;
}

std::unique_ptr<UserDefaults>& standardInstance()
{
    static std::unique_ptr<UserDefaults> instance;
    return instance;
}

QString standardFilePath()
{
    QString dir = standardDirectoryOverride();
    if (dir.isEmpty())
        dir = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + "/Marlune";
    // With the configuration folder at ~/.config this gives ~/.config/Marlune/MarluneMac.conf.
    return QDir(dir).filePath("MarluneMac.conf");
}
} // namespace

UserDefaults& UserDefaults::standard()
{
    auto& instance = standardInstance();
    if (!instance)
        instance = std::make_unique<UserDefaults>(standardFilePath());
    return *instance;
}

void UserDefaults::setStandardDirectory(const QString& directory)
{
    standardDirectoryOverride() = directory;
    // Dropping the instance makes the next standard() open the file in the new folder; references
    // to the old store must not be used afterwards.
    standardInstance().reset();
}

UserDefaults::UserDefaults(const QString& filePath)
    : m_settings(std::make_unique<QSettings>(filePath, QSettings::IniFormat))
{}

UserDefaults::~UserDefaults() = default;

std::optional<QString> UserDefaults::string(const QString& key) const
{
    const QVariant value = m_settings->value(key);
    // A missing value, or one stored as another type, reads as absent.
    if (!value.isValid() || value.typeId() != QMetaType::QString)
        return std::nullopt;
    return value.toString();
}

void UserDefaults::setString(const QString& key, const QString& value)
{
    m_settings->setValue(key, value);
    // Synced at once, so another store on the same file, or a later run, reads the new value.
    m_settings->sync();
}

void UserDefaults::removeObject(const QString& key)
{
    m_settings->remove(key);
    m_settings->sync();
}

QString UserDefaults::filePath() const
{
    return m_settings->fileName();
}

} // namespace foundation
