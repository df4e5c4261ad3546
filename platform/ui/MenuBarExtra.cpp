#include "MenuBarExtra.h"

#include "Appearance.h"
#include "SceneWindow.h"

#include <QCoreApplication>
#include <QCursor>
#include <QGuiApplication>
#include <QScreen>
#include <QSystemTrayIcon>

namespace ui {

namespace {
std::optional<bool> statusAreaOverride;
}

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

QIcon MenuBarExtra::labelIcon() const
{
    return m_label->icon(labelPointSize);
}

void MenuBarExtra::install()
{
    if (m_installed)
        return;
    m_installed = true;
    m_usesStatusArea = statusAreaOverride.value_or(QSystemTrayIcon::isSystemTrayAvailable());
    connect(&Appearance::shared(), &Appearance::changed, this, &MenuBarExtra::redrawLabel);
    if (!m_usesStatusArea) {
        openPanel();
        return;
    }
    m_statusItem = new QSystemTrayIcon(labelIcon(), this);
    connect(m_statusItem, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
        if (reason == QSystemTrayIcon::Trigger || reason == QSystemTrayIcon::DoubleClick)
            togglePanel();
    });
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
    if (m_panel && !m_usesStatusArea)
        m_panel->setWindowIcon(labelIcon());
}

SceneWindow* MenuBarExtra::ensurePanel()
{
    if (m_panel)
        return m_panel;
    const Qt::WindowFlags flags =
        m_usesStatusArea ? Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint : Qt::Window;
    m_panel = new SceneWindow(&m_environment, flags);
    m_panel->setFitsContent(true);
    m_panel->setWindowTitle(QGuiApplication::applicationDisplayName());
    m_panel->setWindowIcon(labelIcon());
    m_panel->setContent(m_content(m_panel));
    if (m_usesStatusArea) {
        connect(m_panel, &SceneWindow::deactivated, this, [this] {
            if (isPanelOpen()) {
                closePanel();
                m_closedByFocusLoss.start();
            }
        });
    } else {
        // The window is the application's only way in: closing it ends the application.
        m_panel->setAttribute(Qt::WA_QuitOnClose, false);
        connect(m_panel, &SceneWindow::closed, qApp, &QCoreApplication::quit, Qt::QueuedConnection);
    }
    return m_panel;
}

void MenuBarExtra::openPanel()
{
    SceneWindow* panel = ensurePanel();
    if (m_usesStatusArea) {
        // Views build their content when polished: do it now so the size is known for placing.
        panel->ensurePolished();
        panel->adjustSize();
        placePanel();
    }
    panel->show();
    panel->raise();
    panel->activateWindow();
}

void MenuBarExtra::closePanel()
{
    if (m_panel && m_usesStatusArea)
        m_panel->hide();
    else if (m_panel)
        m_panel->close();
}

void MenuBarExtra::togglePanel()
{
    constexpr int sameClickMs = 300;
    if (isPanelOpen())
        closePanel();
    else if (!m_closedByFocusLoss.isValid() || m_closedByFocusLoss.elapsed() > sameClickMs)
        openPanel();
    m_closedByFocusLoss.invalidate();
}

bool MenuBarExtra::isPanelOpen() const
{
    return m_panel && m_panel->isVisible();
}

// Below the status item when it sits at the top of the screen, above it otherwise, kept on the
// screen; at the pointer when the desktop does not tell where the item is.
void MenuBarExtra::placePanel()
{
    QRect anchor = m_statusItem ? m_statusItem->geometry() : QRect();
    if (anchor.isEmpty())
        anchor = QRect(QCursor::pos(), QSize(1, 1));
    QScreen* screen = QGuiApplication::screenAt(anchor.center());
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    const QRect available = screen ? screen->availableGeometry() : QRect(0, 0, 1 << 14, 1 << 14);
    const QSize size = m_panel->size();
    int x = anchor.center().x() - size.width() / 2;
    int y = anchor.center().y() < available.center().y() ? anchor.bottom() + 4 : anchor.top() - size.height() - 4;
    x = std::clamp(x, available.left(), std::max(available.left(), available.right() - size.width()));
    y = std::clamp(y, available.top(), std::max(available.top(), available.bottom() - size.height()));
    m_panel->move(x, y);
}

} // namespace ui
