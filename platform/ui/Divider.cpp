/*
 * Paints a thin separator that fills its rectangle in the separator colour for the widget's
 * appearance; its size policy stretches it along its orientation and fixes it across.
 */
#include "Divider.h"

#include "Color.h"

#include <QPainter>

namespace ui {

Divider::Divider(Qt::Orientation orientation, QWidget* parent) : QWidget(parent), m_orientation(orientation)
{
    if (orientation == Qt::Horizontal)
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    else
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
}

QSize Divider::sizeHint() const
{
    return m_orientation == Qt::Horizontal ? QSize(1, 1) : QSize(1, 1);
}

void Divider::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), Color::separator().resolved(this));
}

} // namespace ui
