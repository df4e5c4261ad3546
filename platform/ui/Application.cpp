#include "Application.h"

#include "foundation/Bundle.h"

#include <QDir>
#include <QLocale>
#include <QTranslator>

namespace ui {

void Application::prepare()
{
    QApplication::setQuitOnLastWindowClosed(false);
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

void Application::terminate()
{
    QCoreApplication::quit();
}

} // namespace ui
