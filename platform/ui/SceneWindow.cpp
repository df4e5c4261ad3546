/*
 * A top-level widget whose zero-margin vertical layout holds the one content view, and which
 * reports accepted closes and window deactivation as signals.
 */
#include "SceneWindow.h"

#include "Environment.h"

#include <QCloseEvent>
#include <QVBoxLayout>

namespace ui {

SceneWindow::SceneWindow(Environment* environment, Qt::WindowFlags flags, QWidget* parent)
    : QWidget(parent, flags), m_layout(new QVBoxLayout(this))
{
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(0);
    environment->attach(this);
}

void SceneWindow::setContent(QWidget* content)
{
    m_content = content;
    m_layout->addWidget(content);
}

void SceneWindow::setFitsContent(bool fits)
{
    // A fixed-size constraint makes the window take its content's size hint and follow it; the
    // default constraint lets the window be resized again.
    m_layout->setSizeConstraint(fits ? QLayout::SetFixedSize : QLayout::SetDefaultConstraint);
}

void SceneWindow::closeEvent(QCloseEvent* event)
{
    QWidget::closeEvent(event);
    // Emitted only when the close goes ahead, that is, when the event is still accepted after the
    // base handler.
    if (event->isAccepted())
        emit closed();
}

bool SceneWindow::event(QEvent* event)
{
    if (event->type() == QEvent::WindowDeactivate)
        emit deactivated();
    return QWidget::event(event);
}

} // namespace ui
