/*
 * A widget that fills its whole rect with a shape in its resolved style colour, painting through a
 * cache whose key combines shape and colour, and repainting when the inherited foreground or the
 * palette changes.
 */
#include "ShapeView.h"

#include "CachedPaint.h"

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
    const QColor color = fillColor();
    paintCached(painter, size(), cacheKey(m_shape) + cacheKey(color),
                [&](QPainter& p) { p.fillPath(m_shape.path(QRectF(rect())), color); });
}

bool ShapeView::event(QEvent* event)
{
    if (event->type() == ShapeStyle::changeEventType() || event->type() == QEvent::PaletteChange)
        update();
    return QWidget::event(event);
}

} // namespace ui
