#include "View.h"

#include "Environment.h"

#include <QApplication>
#include <QEvent>
#include <QPointer>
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
    if (!m_body)
        return;
    if (!isVisible()) {
        m_isOutOfDate = true;
        return;
    }
    if (m_pending)
        return;
    m_pending = true;
    QTimer::singleShot(0, this, [this] {
        m_pending = false;
        if (isVisible())
            bringUpToDate();
        else
            m_isOutOfDate = true;
    });
}

void View::bringUpToDate()
{
    m_isOutOfDate = false;
    if (updateBody())
        ++m_updateCount;
    else
        rebuild();
}

namespace {

// Where the keyboard focus is inside a build: the focused widget's name and its place among the
// widgets of that name, so that the same control of the next build can take it over.
struct FocusMark {
    QString name;
    qsizetype index = -1;
};

// The widgets of a build named `name`, the build itself included, in tree order.
QList<QWidget*> named(QWidget* body, const QString& name)
{
    QList<QWidget*> found = body->findChildren<QWidget*>(name);
    if (body->objectName() == name)
        found.prepend(body);
    return found;
}

FocusMark focusMark(QWidget* body)
{
    QWidget* focused = QApplication::focusWidget();
    if (!body || !focused || !body->isAncestorOf(focused) || focused->objectName().isEmpty())
        return {};
    return {focused->objectName(), named(body, focused->objectName()).indexOf(focused)};
}

void restoreFocus(QWidget* body, const FocusMark& mark)
{
    if (!body || mark.index < 0)
        return;
    const QList<QWidget*> candidates = named(body, mark.name);
    if (mark.index < candidates.size() && candidates[mark.index]->isVisible())
        candidates[mark.index]->setFocus(Qt::OtherFocusReason);
}

} // namespace

void View::rebuild()
{
    const FocusMark focus = focusMark(m_body);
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
    restoreFocus(next, focus);
}

bool View::event(QEvent* event)
{
    // A view polished before it sits inside a scene (nested in a body that is still being
    // built) cannot find its environment yet: it builds when it is first shown instead.
    if (event->type() == QEvent::Polish && (isWindow() || Environment::of(this)))
        ensureBuilt();
    return QWidget::event(event);
}

bool View::hasOutOfDateAncestor() const
{
    for (const QWidget* widget = this; !widget->isWindow() && widget->parentWidget();) {
        widget = widget->parentWidget();
        if (const auto* view = qobject_cast<const View*>(widget); view && view->m_isOutOfDate)
            return true;
    }
    return false;
}

void View::showEvent(QShowEvent* event)
{
    ensureBuilt();
    // Children are shown before their parent: a view inside one that is out of date waits for
    // it, which may build it anew.
    if (m_isOutOfDate && !hasOutOfDateAncestor()) {
        bringUpToDate();
        const QList<View*> nested = findChildren<View*>();
        for (const QPointer<View>& view : QList<QPointer<View>>(nested.begin(), nested.end()))
            if (view && view->m_isOutOfDate && view->isVisible())
                view->bringUpToDate();
        // Laid out now, from what was just built out to the window, so that the window shows at
        // the size of what it shows: layouts not yet laid out tell their parents nothing, so
        // every size kept from while it was being built is dropped first.
        for (QWidget* widget : findChildren<QWidget*>())
            widget->updateGeometry();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        for (QWidget* widget = this; widget; widget = widget->isWindow() ? nullptr : widget->parentWidget())
            if (QLayout* layout = widget->layout())
                layout->activate();
    }
    QWidget::showEvent(event);
    emit appeared();
}

void View::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    emit disappeared();
}

} // namespace ui
