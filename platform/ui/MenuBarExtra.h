#pragma once

#include "Environment.h"
#include "SceneWindow.h"
#include "Image.h"

#include <QElapsedTimer>
#include <QObject>
#include <QPointer>

#include <functional>
#include <optional>

class QSystemTrayIcon;

namespace ui {

// A menu-bar extra in window style: an always-present status item drawn from a label, whose
// click opens a frameless panel hosting the content, anchored at the item and closed when it
// loses focus. Where the desktop has no status area the panel opens as an ordinary window at
// launch instead (closing that window ends the application, which has no other way back to it).
class MenuBarExtra : public QObject {
    Q_OBJECT

public:
    // Builds the content inside `host`, the panel (pass it as the content's parent so that the
    // content finds its environment while it is built).
    using ContentBuilder = std::function<QWidget*(QWidget* host)>;
    using LabelBuilder = std::function<Image()>;

    MenuBarExtra(ContentBuilder content, LabelBuilder label, QObject* parent = nullptr);
    ~MenuBarExtra() override;

    Environment& environment() { return m_environment; }

    // Shows the status item (or, without a status area, the panel as a window).
    void install();
    // Draws the label again; call it whenever a value the label builder reads changes.
    void invalidateLabel();

    const Image& label() const { return *m_label; }
    QIcon labelIcon() const;
    static constexpr qreal labelPointSize = 15;

    bool usesStatusArea() const { return m_usesStatusArea; }
    // Tests and desktops without a status area: decide instead of asking the desktop.
    static void setStatusAreaAvailableForTesting(std::optional<bool> available);

    void openPanel();
    void closePanel();
    void togglePanel();
    bool isPanelOpen() const;
    // The panel, made when first opened; null before.
    SceneWindow* panel() const { return m_panel; }

signals:
    void labelChanged();

private:
    SceneWindow* ensurePanel();
    void redrawLabel();
    void placePanel();

    Environment m_environment;
    ContentBuilder m_content;
    LabelBuilder m_labelBuilder;
    std::optional<Image> m_label;
    QSystemTrayIcon* m_statusItem = nullptr;
    QPointer<SceneWindow> m_panel;
    // When the panel last closed because it lost focus: a click on the status item closes the
    // panel that way first, and must not open it again.
    QElapsedTimer m_closedByFocusLoss;
    bool m_usesStatusArea = false;
    bool m_installed = false;
};

} // namespace ui
