#include "View.h"

#include "Environment.h"

#include <QEvent>
#include <QTimer>
#include <QVBoxLayout>

namespace ui {

View::View(QWidget* parent) : QWidget(parent), m_layout(new QVBoxLayout(this))
{
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(0);
}

void View::ensureBuilt()
{
    if (!m_body)
        rebuild();
}

void View::invalidate()
{
    if (m_pending || !m_body)
        return;
    m_pending = true;
    QTimer::singleShot(0, this, [this] {
        m_pending = false;
        rebuild();
    });
}

void View::rebuild()
{
    QWidget* next = body();
    if (m_body) {
        m_layout->removeWidget(m_body);
        m_body->hide();
        m_body->deleteLater();
    }
    m_body = next;
    if (next) {
        m_layout->addWidget(next);
        if (isVisible())
            next->show();
    }
    ++m_buildCount;
}

bool View::event(QEvent* event)
{
    // A view polished before it sits inside a scene (nested in a body that is still being
    // built) cannot find its environment yet: it builds when it is first shown instead.
    if (event->type() == QEvent::Polish && (isWindow() || Environment::of(this)))
        ensureBuilt();
    return QWidget::event(event);
}

void View::showEvent(QShowEvent* event)
{
    ensureBuilt();
    QWidget::showEvent(event);
    emit appeared();
}

void View::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    emit disappeared();
}

} // namespace ui
