#pragma once

#include "MenuBarExtra.h"
#include "WindowScene.h"

#include <QList>
#include <QObject>

namespace ui {

// The scenes of an application, in the order declared. Each scene's environment can open the
// window scenes by identifier.
class Scenes : public QObject {
    Q_OBJECT

public:
    explicit Scenes(QObject* parent = nullptr);

    MenuBarExtra& menuBarExtra(MenuBarExtra::ContentBuilder content, MenuBarExtra::LabelBuilder label);
    WindowScene& window(const QString& title, const QString& identifier, WindowScene::ContentBuilder content);

    // Opens (or brings forward) the window scene with `identifier`; unknown identifiers do nothing.
    void openWindow(const QString& identifier);
    WindowScene* windowScene(const QString& identifier) const;
    MenuBarExtra* menuBarExtraScene() const { return m_menuBarExtra; }

    // Shows what each scene shows at launch (the status item).
    void install();
    // Opens the menu-bar extra's panel, as a click on the status item does (the application
    // was launched again).
    void openMenuBarPanel();

private:
    MenuBarExtra* m_menuBarExtra = nullptr;
    QList<WindowScene*> m_windows;
};

} // namespace ui
