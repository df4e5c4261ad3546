/*
 * A single-axis scroll area with transparent backgrounds whose size hints come from its content. A
 * change in the content's layout makes the parent layout ask for the size again, and a vertical
 * wheel scrolls a horizontal view.
 */
#include "ScrollView.h"

#include "FocusRing.h"

#include <QEvent>
#include <QScrollBar>
#include <QWheelEvent>

namespace ui {

ScrollView::ScrollView(Qt::Orientation axis, bool showsIndicators, QWidget* content, QWidget* parent)
    : QScrollArea(parent), m_axis(axis)
{
    setFrameShape(QFrame::NoFrame);
    // The content is resized to the viewport, so across the axis it takes the view's width (or
    // height).
    setWidgetResizable(true);
    setWidget(content);
    viewport()->setAutoFillBackground(false);
    content->setAutoFillBackground(false);
    setAutoFillBackground(false);
    const auto shown = showsIndicators ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff;
    if (axis == Qt::Vertical) {
        setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        setVerticalScrollBarPolicy(shown);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
        // Reached with Tab, to scroll with the keys; a click does not take the focus.
        setFocusPolicy(Qt::TabFocus);
        FocusRing::attach(this, ui::Shape::rectangle(), 0);
    } else {
        setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        setHorizontalScrollBarPolicy(shown);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        // What it holds takes the focus, and is scrolled into view when it does.
        setFocusPolicy(Qt::NoFocus);
    }
    content->installEventFilter(this);
}

QSize ScrollView::sizeHint() const
{
    const QSize content = widget() ? widget()->sizeHint() : QSize();
    if (m_axis == Qt::Vertical) {
        int width = content.width();
        // The indicator's width is added only while it is shown, so the hint is no wider than
        // needed when the content fits.
        if (verticalScrollBarPolicy() != Qt::ScrollBarAlwaysOff && verticalScrollBar()->isVisible())
            width += verticalScrollBar()->sizeHint().width();
        return {width, content.height()};
    }
    return content;
}

QSize ScrollView::minimumSizeHint() const
{
    const QSize content = widget() ? widget()->minimumSizeHint() : QSize();
    // Along the axis the minimum is zero, so a surrounding frame can shrink the view and make the
    // content scroll; across the axis the content's needs are kept.
    return m_axis == Qt::Vertical ? QSize(content.width(), 0) : QSize(0, sizeHint().height());
}

bool ScrollView::eventFilter(QObject* watched, QEvent* event)
{
    // A content layout change alters this view's size hint, so the parent layout must ask for it
    // again.
    if (watched == widget() && event->type() == QEvent::LayoutRequest)
        updateGeometry();
    return QScrollArea::eventFilter(watched, event);
}

void ScrollView::wheelEvent(QWheelEvent* event)
{
    // A vertical wheel moves a horizontal scroll view sideways.
    if (m_axis == Qt::Horizontal && event->angleDelta().x() == 0) {
        // A delta of 120, one common wheel notch, moves 30 pixels; a positive (upward) delta moves
        // towards the start.
        horizontalScrollBar()->setValue(horizontalScrollBar()->value() - event->angleDelta().y() / 4);
        event->accept();
        return;
    }
    QScrollArea::wheelEvent(event);
}

} // namespace ui
