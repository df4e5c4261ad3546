#include "Shape.h"

#include <algorithm>

namespace ui {

namespace {

// A continuous ("squircle-like") rounded rectangle: each corner is a cubic curve that starts
// further along the edge than a circular arc would, so the curvature grows smoothly.
QPainterPath continuousRoundedRect(const QRectF& r, qreal radius)
{
    QPainterPath path;
    radius = std::min({radius, r.width() / 2, r.height() / 2});
    if (radius <= 0) {
        path.addRect(r);
        return path;
    }
    // Extent of each corner along its edges, and how far the control points sit from the corner.
    const qreal extentX = std::min(radius * 1.28, r.width() / 2);
    const qreal extentY = std::min(radius * 1.28, r.height() / 2);
    const qreal k = 0.19;
    const qreal cx = extentX * k;
    const qreal cy = extentY * k;
    path.moveTo(r.left() + extentX, r.top());
    path.lineTo(r.right() - extentX, r.top());
    path.cubicTo(r.right() - cx, r.top(), r.right(), r.top() + cy, r.right(), r.top() + extentY);
    path.lineTo(r.right(), r.bottom() - extentY);
    path.cubicTo(r.right(), r.bottom() - cy, r.right() - cx, r.bottom(), r.right() - extentX, r.bottom());
    path.lineTo(r.left() + extentX, r.bottom());
    path.cubicTo(r.left() + cx, r.bottom(), r.left(), r.bottom() - cy, r.left(), r.bottom() - extentY);
    path.lineTo(r.left(), r.top() + extentY);
    path.cubicTo(r.left(), r.top() + cy, r.left() + cx, r.top(), r.left() + extentX, r.top());
    path.closeSubpath();
    return path;
}

} // namespace

QPainterPath Shape::path(const QRectF& rect) const
{
    QPainterPath path;
    switch (m_kind) {
    case Kind::Rectangle: path.addRect(rect); break;
    case Kind::RoundedRectangle: return continuousRoundedRect(rect, m_radius);
    case Kind::Capsule: {
        const qreal radius = std::min(rect.width(), rect.height()) / 2;
        path.addRoundedRect(rect, radius, radius);
        break;
    }
    case Kind::Circle: {
        const qreal side = std::min(rect.width(), rect.height());
        path.addEllipse(QRectF(rect.center().x() - side / 2, rect.center().y() - side / 2, side, side));
        break;
    }
    }
    return path;
}

QPainterPath Shape::insideBorder(const QRectF& rect, qreal lineWidth) const
{
    const qreal inset = lineWidth;
    Shape inner = *this;
    if (m_kind == Kind::RoundedRectangle)
        inner.m_radius = std::max<qreal>(0, m_radius - inset);
    QPainterPath outer = path(rect);
    QPainterPath hole = inner.path(rect.adjusted(inset, inset, -inset, -inset));
    return outer.subtracted(hole);
}

} // namespace ui
