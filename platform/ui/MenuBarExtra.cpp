#include "MenuBarExtra.h"

#include "Appearance.h"
#include "SceneWindow.h"
#include "WindowManagerHints.h"

#include <QApplication>
#include <QCoreApplication>
#include <QCursor>
#include <QEvent>
#include <QGuiApplication>
#include <QLayout>
#include <QPainter>
#include <QScopedValueRollback>
#include <QScreen>
#include <QShortcut>
#include <QStyleHints>
#include <QTimer>
#include <QWindow>

#include <algorithm>
#include <cmath>

namespace ui {

namespace {

std::optional<bool> statusAreaOverride;

// The space between the status item and the panel.
constexpr int anchorGap = 4;
// How long after the panel closed for losing focus a click on the status item still counts as
// the click that took the focus away.
constexpr int sameClickMs = 300;
// How long the panel must have been without the focus to close for losing it.
constexpr int focusLossMs = 100;

// The thin line around the panel that sets it off from what is behind it. It lies over the
// content's outermost pixels, so the panel keeps the content's size.
class PanelBorder : public QWidget {
public:
    explicit PanelBorder(QWidget* panel) : QWidget(panel)
    {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setFocusPolicy(Qt::NoFocus);
        panel->installEventFilter(this);
        setGeometry(panel->rect());
        raise();
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == parentWidget() && event->type() == QEvent::Resize) {
            setGeometry(parentWidget()->rect());
            raise();
        }
        return QWidget::eventFilter(watched, event);
    }
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setPen(Appearance::isDark(this) ? QColor(255, 255, 255, 64) : QColor(0, 0, 0, 72));
        painter.drawRect(rect().adjusted(0, 0, -1, -1));
    }
};

// WCAG relative luminance of an opaque colour.
double relativeLuminance(const QColor& color)
{
    const auto linear = [](double c) { return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4); };
    return 0.2126 * linear(color.redF()) + 0.7152 * linear(color.greenF()) + 0.0722 * linear(color.blueF());
}

} // namespace

MenuBarExtra::MenuBarExtra(ContentBuilder content, LabelBuilder label, QObject* parent)
    : QObject(parent), m_content(std::move(content)), m_labelBuilder(std::move(label))
{
    m_label = m_labelBuilder();
}

MenuBarExtra::~MenuBarExtra()
{
    delete m_panel.data();
}

void MenuBarExtra::setStatusAreaAvailableForTesting(std::optional<bool> available)
{
    statusAreaOverride = available;
}

QColor MenuBarExtra::statusItemColor(const Color& color)
{
    if (color == Color::primary())
        return QColor(0x5B, 0x63, 0xF0);
    if (color == Color::secondary())
        return QColor(0x7A, 0x7A, 0x7A);
    // The luminances that keep the contrast against both panels, with a margin for rounding and
    // the glyph's edges.
    constexpr double minimumContrast = 3.2;
    const double lowest = (relativeLuminance(QColor(0x1F, 0x1F, 0x1F)) + 0.05) * minimumContrast - 0.05;
    const double highest = (relativeLuminance(QColor(0xF0, 0xF0, 0xF0)) + 0.05) / minimumContrast - 0.05;
    QColor opaque = color.light();
    opaque.setAlphaF(1.0f);
    const double luminance = relativeLuminance(opaque);
    if (luminance >= lowest && luminance <= highest)
        return opaque;
    // At a fixed hue and saturation the luminance grows with the lightness: look for the
    // lightness at the near end of the range.
    const double target = luminance < lowest ? lowest : highest;
    float hue = 0, saturation = 0, lightness = 0;
    opaque.getHslF(&hue, &saturation, &lightness);
    float low = 0, high = 1;
    for (int step = 0; step < 24; ++step) {
        const float middle = (low + high) / 2;
        (relativeLuminance(QColor::fromHslF(hue, saturation, middle)) < target ? low : high) = middle;
    }
    return QColor::fromHslF(hue, saturation, luminance < lowest ? high : low);
}

QIcon MenuBarExtra::labelIcon() const
{
    return m_label->icon(labelPointSize, statusItemColor(m_label->color()));
}

QString MenuBarExtra::title()
{
    return QGuiApplication::applicationDisplayName();
}

void MenuBarExtra::install()
{
    if (m_installed)
        return;
    m_installed = true;
    m_usesStatusArea = statusAreaOverride.value_or(QSystemTrayIcon::isSystemTrayAvailable());
    if (!m_usesStatusArea) {
        openPanel();
        return;
    }
    m_statusItem = new QSystemTrayIcon(labelIcon(), this);
    m_statusItem->setToolTip(title());
    connect(m_statusItem, &QSystemTrayIcon::activated, this, &MenuBarExtra::activate);
    m_statusItem->show();
}

void MenuBarExtra::invalidateLabel()
{
    Image next = m_labelBuilder();
    if (next == *m_label)
        return;
    m_label = std::move(next);
    redrawLabel();
    emit labelChanged();
}

void MenuBarExtra::redrawLabel()
{
    if (m_statusItem)
        m_statusItem->setIcon(labelIcon());
}

SceneWindow* MenuBarExtra::ensurePanel()
{
    if (m_panel)
        return m_panel;
    const Qt::WindowFlags flags =
        m_usesStatusArea ? Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint : Qt::Window;
    m_panel = new SceneWindow(&m_environment, flags);
    m_panel->setFitsContent(true);
    m_panel->setWindowTitle(title());
    m_panel->setContent(m_content(m_panel));
    if (m_usesStatusArea) {
        new PanelBorder(m_panel);
        m_panel->installEventFilter(this);
        auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), m_panel);
        escape->setContext(Qt::WindowShortcut);
        connect(escape, &QShortcut::activated, this, &MenuBarExtra::closePanel);
        connect(m_panel, &SceneWindow::deactivated, this, &MenuBarExtra::closeForFocusLoss);
        connect(qApp, &QGuiApplication::focusWindowChanged, this, [this](QWindow* window) {
            if (window && m_panel && window == m_panel->windowHandle() && m_panel->isVisible())
                m_focusedSinceOpen = true;
        });
    } else {
        // The window is the application's only way in: closing it ends the application.
        m_panel->setAttribute(Qt::WA_QuitOnClose, false);
        connect(m_panel, &SceneWindow::closed, qApp, &QCoreApplication::quit, Qt::QueuedConnection);
    }
    return m_panel;
}

void MenuBarExtra::closeForFocusLoss()
{
    // Hiding the panel takes its focus too: that is no focus loss. Nor is a focus loss that
    // the window system tells before the panel opened again has taken the focus: it is that of
    // the panel's last opening, late (the toolkit waits a while for the focus to come back).
    if (!isPanelOpen() || m_isClosing || !m_focusedSinceOpen)
        return;
    // A panel opened just after it closed may lose the focus it took and get it back at once
    // (the window of the last opening lets the focus go on its own time): it closes once the
    // loss has lasted.
    QTimer::singleShot(focusLossMs, m_panel, [this, opening = m_openings] {
        if (opening != m_openings || !isPanelOpen() || QApplication::activeWindow() == m_panel)
            return;
        closePanel();
        m_closedByFocusLoss.start();
    });
}

void MenuBarExtra::activate(QSystemTrayIcon::ActivationReason reason)
{
    if (reason != QSystemTrayIcon::Trigger && reason != QSystemTrayIcon::DoubleClick)
        return;
    const bool isSecondClick = reason == QSystemTrayIcon::DoubleClick ||
                               (m_openedByClick.isValid() &&
                                m_openedByClick.elapsed() < QGuiApplication::styleHints()->mouseDoubleClickInterval());
    m_openedByClick.invalidate();
    if (isSecondClick) {
        // A double click opens the panel and leaves it open, whatever its first click did.
        if (!isPanelOpen())
            openPanelAt(statusItemAnchor(true));
    } else if (isPanelOpen()) {
        closePanel();
    } else if (!m_closedByFocusLoss.isValid() || m_closedByFocusLoss.elapsed() > sameClickMs) {
        openPanelAt(statusItemAnchor(true));
        m_openedByClick.start();
    }
    m_closedByFocusLoss.invalidate();
}

void MenuBarExtra::togglePanel()
{
    if (isPanelOpen())
        closePanel();
    else
        openPanel();
}

QRect MenuBarExtra::statusItemAnchor(bool clicked) const
{
    const QPoint pointer = QCursor::pos();
    const QRect item = m_statusItem ? m_statusItem->geometry() : QRect();
    constexpr int slack = 4;
    if (!item.isEmpty() && QGuiApplication::screenAt(item.center()) &&
        (!clicked || item.adjusted(-slack, -slack, slack, slack).contains(pointer)))
        return item;
    return QRect(pointer, QSize(1, 1));
}

void MenuBarExtra::openPanel()
{
    if (!m_usesStatusArea) {
        SceneWindow* panel = ensurePanel();
        panel->show();
        panel->raise();
        panel->activateWindow();
        return;
    }
    if (isPanelOpen()) {
        m_panel->raise();
        m_panel->activateWindow();
        return;
    }
    openPanelAt(statusItemAnchor(false));
}

void MenuBarExtra::openPanelAt(const QRect& anchor)
{
    SceneWindow* panel = ensurePanel();
    m_anchor = anchor;
    m_screen = QGuiApplication::screenAt(anchor.center());
    if (!m_screen)
        m_screen = QGuiApplication::primaryScreen();
    if (!panel->isVisible()) {
        // Lay the content out first (views build when polished, layouts on request), so that
        // the panel is placed at the size it opens with.
        panel->ensurePolished();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        if (QLayout* layout = panel->layout())
            layout->activate();
        placePanel();
        WindowManagerHints::skipTaskbar(panel);
        m_focusedSinceOpen = false;
        ++m_openings;
        // The panel opens with the focus on itself, not on a control: a key pressed right after
        // the click presses nothing (the first control in the chain is Disconnect, say), and the
        // first Tab goes to the first control in reading order.
        panel->setFocus(Qt::OtherFocusReason);
        panel->show();
        WindowManagerHints::skipTaskbar(panel);
    }
    panel->raise();
    panel->activateWindow();
}

void MenuBarExtra::closePanel()
{
    const QScopedValueRollback closing(m_isClosing, true);
    if (m_panel && m_usesStatusArea) {
        m_panel->hide();
        // Each opening is a new window to the window system: the focus of a window that was
        // hidden reaches the application late (a window manager moves it, the toolkit waits for
        // it a while), and must not be taken for that of the panel opened again meanwhile.
        // Released after the current event, which may be one the panel's window delivers.
        QTimer::singleShot(0, m_panel, [panel = m_panel] {
            if (panel && !panel->isVisible())
                panel->releaseNativeWindow();
        });
    } else if (m_panel) {
        m_panel->close();
    }
}

bool MenuBarExtra::isPanelOpen() const
{
    return m_panel && m_panel->isVisible();
}

bool MenuBarExtra::eventFilter(QObject* watched, QEvent* event)
{
    // The content grows and shrinks while the panel is open (a new list, a rebuilt view): the
    // panel follows at its anchor, so it never runs off the screen.
    if (watched == m_panel && event->type() == QEvent::Resize && m_panel->isVisible())
        placePanel();
    return QObject::eventFilter(watched, event);
}

void MenuBarExtra::placePanel()
{
    const QScreen* screen = m_screen ? m_screen.data() : QGuiApplication::primaryScreen();
    if (!screen)
        return;
    m_panel->move(panelPosition(m_panel->size(), m_anchor, screen->geometry(), screen->availableGeometry()));
}

QPoint MenuBarExtra::panelPosition(QSize size, const QRect& anchor, const QRect& screen, const QRect& available)
{
    const QPoint centre = anchor.center();
    const int toTop = centre.y() - screen.top();
    const int toBottom = screen.bottom() - centre.y();
    const int toLeft = centre.x() - screen.left();
    const int toRight = screen.right() - centre.x();
    const int nearest = std::min({toTop, toBottom, toLeft, toRight});
    int x = 0;
    int y = 0;
    if (nearest == toTop || nearest == toBottom) {
        x = centre.x() - size.width() / 2;
        y = nearest == toTop ? anchor.bottom() + 1 + anchorGap : anchor.top() - anchorGap - size.height();
    } else {
        x = nearest == toLeft ? anchor.right() + 1 + anchorGap : anchor.left() - anchorGap - size.width();
        y = anchor.top();
    }
    // Inside the screen less its panels; a panel too large for it keeps its top-left corner in.
    x = std::clamp(x, available.left(), std::max(available.left(), available.right() + 1 - size.width()));
    y = std::clamp(y, available.top(), std::max(available.top(), available.bottom() + 1 - size.height()));
    return {x, y};
}

} // namespace ui
