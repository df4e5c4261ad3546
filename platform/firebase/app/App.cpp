/*
 * Keeps the process's default App in a function-local static unique_ptr, so each configure
 * destroys the previous app and a failed read or deleteDefaultApp leaves none. Every construction
 * takes the next value of a static counter, so the first app's serial is 1 and each later app gets
 * a larger one.
 */
#include "firebase/app/App.h"

#include "foundation/Bundle.h"
#include "foundation/Log.h"

#include <QDir>
#include <QFileInfo>
#include <QtGlobal>

#include <memory>

namespace firebase {

namespace {
std::unique_ptr<App>& defaultInstance()
{
    static std::unique_ptr<App> app;
    return app;
}
} // namespace

App::App(FirebaseOptions options) : m_options(std::move(options))
{
    static std::uint64_t lastSerial = 0;
    m_serial = ++lastSerial;
}

QString App::optionsFilePath()
{
    // A non-empty environment value wins over the bundle's file; an empty one counts as unset.
    const QString override = qEnvironmentVariable("MARLUNE_FIREBASE_OPTIONS");
    if (!override.isEmpty())
        return override;
    return QDir(foundation::Bundle::main().resourcePath()).filePath(QStringLiteral("GoogleService-Info.plist"));
}

bool App::configure()
{
    const QString path = optionsFilePath();
    const auto options = FirebaseOptions::fromFile(path);
    if (!options) {
        // Only a file that exists but fails to parse is logged; a missing file fails silently.
        if (QFileInfo::exists(path))
            qCWarning(foundation::lcApp, "The cloud project options in %s could not be read.", qPrintable(path));
        defaultInstance().reset();
        return false;
    }
    configure(*options);
    return true;
}

void App::configure(const FirebaseOptions& options)
{
    defaultInstance().reset(new App(options));
}

App* App::defaultApp()
{
    return defaultInstance().get();
}

void App::deleteDefaultApp()
{
    defaultInstance().reset();
}

} // namespace firebase
