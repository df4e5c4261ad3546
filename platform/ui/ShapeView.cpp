#include "ShapeView.h"

#include <QPainter>

namespace ui {

ShapeView::ShapeView(const Shape& shape, const ShapeStyle& fill, QWidget* parent)
    : QWidget(parent), m_shape(shape), m_fill(fill)
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
}

void ShapeView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillPath(m_shape.path(QRectF(rect())), fillColor());
}

bool ShapeView::event(QEvent* event)
{
    if (event->type() == ShapeStyle::changeEventType() || event->type() == QEvent::PaletteChange)
        update();
    return QWidget::event(event);
}

} // namespace ui
