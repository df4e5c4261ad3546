#include "Application.h"

namespace ui {

void Application::prepare()
{
    QApplication::setQuitOnLastWindowClosed(false);
}

void Application::terminate()
{
    QCoreApplication::quit();
}

} // namespace ui
