/*
 * Sets up process-wide state around the event loop: the display name, desktop entry and icon from
 * the bundle, the translations, and a route from SIGTERM and SIGINT into the normal quit. Signals
 * reach the event loop through a socket pair. The handler only writes one byte, and a socket
 * notifier on the read end calls terminate on the main thread.
 */
#include "Application.h"

#include "ApplicationIcon.h"

#include "foundation/Bundle.h"
#include "foundation/Log.h"

#include <QDir>
#include <QLocale>
#include <QSocketNotifier>
#include <QTranslator>

#include <csignal>
#include <sys/socket.h>
#include <unistd.h>

namespace ui {

void Application::prepare()
{
    QApplication::setQuitOnLastWindowClosed(false);
    // The name and icon the desktop shows for the application: its status item's tooltip, the
    // titles and icons of its windows, and the desktop entry they belong to.
    const foundation::Bundle& bundle = foundation::Bundle::main();
    // The display name is preferred; an absent or empty one falls back to the bundle name, and
    // with neither the display name is left unset.
    for (const char* key : {"CFBundleDisplayName", "CFBundleName"}) {
        if (const auto name = bundle.stringForInfoDictionaryKey(QString::fromLatin1(key)); name && !name->isEmpty()) {
            QGuiApplication::setApplicationDisplayName(*name);
            break;
        }
    }
    QGuiApplication::setDesktopFileName(ApplicationIcon::name());
    QGuiApplication::setWindowIcon(ApplicationIcon::icon());
}

QString Application::identifier()
{
    return foundation::Bundle::main()
        .stringForInfoDictionaryKey(QStringLiteral("CFBundleIdentifier"))
        .value_or(QString());
}

namespace {
int terminationPipe[2] = {-1, -1};

// Runs inside the signal handler, so it only writes to the socket, which is async-signal-safe; the
// quit happens later on the main thread.
void onTerminationSignal(int)
{
    const char byte = 1;
    [[maybe_unused]] const auto written = ::write(terminationPipe[1], &byte, 1);
}
} // namespace

void Application::watchTerminationSignals()
{
    // A second call, or a failed socketpair, leaves both signals with their default handling.
    if (terminationPipe[0] >= 0 || ::socketpair(AF_UNIX, SOCK_STREAM, 0, terminationPipe) != 0)
        return;
    auto* notifier = new QSocketNotifier(terminationPipe[0], QSocketNotifier::Read, QCoreApplication::instance());
    QObject::connect(notifier, &QSocketNotifier::activated, notifier, [] {
        char byte = 0;
        [[maybe_unused]] const auto read = ::read(terminationPipe[0], &byte, 1);
        terminate();
    });
    struct sigaction action = {};
    action.sa_handler = onTerminationSignal;
    sigemptyset(&action.sa_mask);
    // SA_RESTART lets system calls interrupted by the signal resume instead of failing with EINTR.
    action.sa_flags = SA_RESTART;
    ::sigaction(SIGTERM, &action, nullptr);
    ::sigaction(SIGINT, &action, nullptr);
}

void Application::loadTranslations()
{
    auto* translator = new QTranslator(QCoreApplication::instance());
    const QString folder = QDir(foundation::Bundle::main().resourcePath()).filePath(QStringLiteral("translations"));
    if (translator->load(QLocale(), QStringLiteral("Marlune"), QStringLiteral("_"), folder))
        QCoreApplication::installTranslator(translator);
    else
        delete translator;
}

int Application::handOver(const SingleInstance& instance)
{
    if (instance.activateRunning())
        return 0;
    qCWarning(foundation::lcApp, "The application runs already but did not answer; this launch ends.");
    return 1;
}

void Application::terminate()
{
    QCoreApplication::quit();
}

} // namespace ui
