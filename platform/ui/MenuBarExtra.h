#pragma once

#include "Environment.h"
#include "Image.h"
#include "SceneWindow.h"

#include <QElapsedTimer>
#include <QObject>
#include <QPointer>
#include <QRect>
#include <QSystemTrayIcon>

#include <functional>
#include <optional>

class QScreen;

namespace ui {

// A menu-bar extra in window style: an always-present status item drawn from a label, whose
// click opens a panel hosting the content. The panel is no window of its own to the desktop (no
// taskbar button, a thin border, no title bar); it sits at the status item on the item's screen
// and stays there while its content grows or shrinks, and it closes on Escape, on a click on the
// status item and when it loses focus (a click elsewhere). Where the desktop has no status area
// the panel opens as an ordinary window at launch instead (closing that window ends the
// application, which has no other way back to it).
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
    // The label as the status item shows it, in the colours of statusItemColor().
    QIcon labelIcon() const;
    static constexpr qreal labelPointSize = 15;
    // The colour a label colour is drawn in on the status item. The panel behind the item may be
    // light or dark whatever the application's own appearance is, so the item is drawn in
    // colours that keep a contrast of at least 3:1 against both a light (#F0F0F0) and a dark
    // (#1F1F1F) panel: the primary colour as an indigo accent, the secondary as a mid grey, and
    // any other colour with its hue kept and its lightness moved into that range.
    static QColor statusItemColor(const Color& color);
    // The status item's tooltip, and the title of the panel when it is a window: the
    // application's display name.
    static QString title();

    bool usesStatusArea() const { return m_usesStatusArea; }
    // Tests and desktops without a status area: decide instead of asking the desktop.
    static void setStatusAreaAvailableForTesting(std::optional<bool> available);

    // Shows the panel at the status item, or brings the open panel forward: the one way in for
    // everything that opens the panel. Where the desktop does not tell where the item is, the
    // panel opens at the pointer.
    void openPanel();
    void closePanel();
    // Opens the closed panel, closes the open one. (A click on the status item does this too,
    // except that the second click of a double click leaves the panel open.)
    void togglePanel();
    bool isPanelOpen() const;
    // The panel, made when first opened; null before.
    SceneWindow* panel() const { return m_panel; }

    // Where a panel of `size` goes, in the coordinates of `screen`: beside `anchor` (the status
    // item, or the pointer) on the side away from the screen edge the anchor is nearest to,
    // centred on it along that edge, and kept inside `available` (the screen less its panels).
    static QPoint panelPosition(QSize size, const QRect& anchor, const QRect& screen, const QRect& available);

signals:
    void labelChanged();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    SceneWindow* ensurePanel();
    void redrawLabel();
    void activate(QSystemTrayIcon::ActivationReason reason);
    // The panel lost the focus to a click elsewhere: it closes, unless it has it again soon.
    void closeForFocusLoss();
    // The status item's place, or the pointer's when the desktop gives none. A click lands on
    // the item, so with `clicked` a place that does not hold the pointer is taken for wrong.
    QRect statusItemAnchor(bool clicked) const;
    void openPanelAt(const QRect& anchor);
    void placePanel();

    Environment m_environment;
    ContentBuilder m_content;
    LabelBuilder m_labelBuilder;
    std::optional<Image> m_label;
    QSystemTrayIcon* m_statusItem = nullptr;
    QPointer<SceneWindow> m_panel;
    // Where the open panel is anchored, and the screen it stays on while it is open.
    QRect m_anchor;
    QPointer<QScreen> m_screen;
    // When the panel last closed because it lost focus: a click on the status item closes the
    // panel that way first, and must not open it again.
    QElapsedTimer m_closedByFocusLoss;
    // When a click last opened the panel: another click within the double-click time is the
    // second half of a double click, which leaves the panel open.
    QElapsedTimer m_openedByClick;
    // Whether the panel's window has had the focus since the panel last opened: only then can
    // it lose it.
    bool m_focusedSinceOpen = false;
    // Counts the openings, so that a check left from one does not act on the next.
    quint64 m_openings = 0;
    bool m_isClosing = false;
    bool m_usesStatusArea = false;
    bool m_installed = false;
};

} // namespace ui
