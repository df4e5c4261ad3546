#pragma once

#include "Scenes.h"
#include "SingleInstance.h"

#include <QApplication>

namespace ui {

// Application main and termination. `main<App>` creates the Qt application, then the
// application structure once, asks it for its scenes (`void body(ui::Scenes&)`), shows them and
// runs the main-thread event loop. The application does not end when its last window closes.
// It runs once per user session: a second launch opens the running one's menu-bar panel and
// ends before it sets anything up.
class Application {
public:
    template <typename App> static int main(int& argc, char** argv)
    {
        QApplication qtApplication(argc, argv);
        prepare();
        SingleInstance instance(identifier());
        if (!instance.claim())
            return handOver(instance);
        watchTerminationSignals();
        loadTranslations();
        App app;
        Scenes scenes;
        app.body(scenes);
        instance.setActivationHandler([&scenes] { scenes.openMenuBarPanel(); });
        scenes.install();
        QApplication::exec();
        return 0;
    }

    // Settings every run of the application shares (also the tests'): the application's display
    // name (the bundle's), its desktop entry and its icon.
    static void prepare();
    // The application's name on the session bus: the bundle identifier (none: no single
    // instance).
    static QString identifier();
    // A request to end the process from outside (SIGTERM, or SIGINT from a terminal) ends the
    // application through its normal termination, as Quit does.
    static void watchTerminationSignals();
    // Installs the translation of the interface texts for the user's language, from the
    // resource folder's "translations" (Marlune_<language>.qm), when there is one.
    static void loadTranslations();
    // Ends the application through its normal termination.
    static void terminate();

private:
    // A second launch: the running instance comes forward; the exit code of this one.
    static int handOver(const SingleInstance& instance);
};

} // namespace ui
