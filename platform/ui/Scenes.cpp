/*
 * Registers the application's scenes and gives each scene's environment an action that sends an
 * open-window request by identifier back to openWindow, so any scene can open any window scene.
 */
#include "Scenes.h"

namespace ui {

Scenes::Scenes(QObject* parent) : QObject(parent) {}

MenuBarExtra& Scenes::menuBarExtra(MenuBarExtra::ContentBuilder content, MenuBarExtra::LabelBuilder label)
{
    // Each call makes a new menu-bar extra, and only the latest one is kept in m_menuBarExtra.
    m_menuBarExtra = new MenuBarExtra(std::move(content), std::move(label), this);
    m_menuBarExtra->environment().setOpenWindowAction([this](const QString& id) { openWindow(id); });
    return *m_menuBarExtra;
}

WindowScene& Scenes::window(const QString& title, const QString& identifier, WindowScene::ContentBuilder content)
{
    auto* scene = new WindowScene(title, identifier, std::move(content), this);
    scene->environment().setOpenWindowAction([this](const QString& id) { openWindow(id); });
    m_windows.append(scene);
    return *scene;
}

WindowScene* Scenes::windowScene(const QString& identifier) const
{
    // Searches in declaration order, so with duplicate identifiers the first scene declared wins.
    for (WindowScene* scene : m_windows) {
        if (scene->identifier() == identifier)
            return scene;
    }
    return nullptr;
}

void Scenes::openWindow(const QString& identifier)
{
    if (WindowScene* scene = windowScene(identifier))
        scene->open();
}

void Scenes::openMenuBarPanel()
{
    if (m_menuBarExtra)
        m_menuBarExtra->openPanel();
}

void Scenes::install()
{
    if (m_menuBarExtra)
        m_menuBarExtra->install();
}

} // namespace ui
