#pragma once

#include <QPainterPath>
#include <QRectF>

namespace ui {

// The shapes that backgrounds, clips and borders follow.
class Shape {
public:
    enum class Kind { Rectangle, RoundedRectangle, Capsule, Circle };

    static Shape rectangle() { return Shape(Kind::Rectangle, 0); }
    // A rounded rectangle with continuous corners (the curvature eases into the straight edge).
    static Shape roundedRectangle(qreal cornerRadius) { return Shape(Kind::RoundedRectangle, cornerRadius); }
    // Fully rounded ends, with continuous corners.
    static Shape capsule() { return Shape(Kind::Capsule, 0); }
    static Shape circle() { return Shape(Kind::Circle, 0); }

    Kind kind() const { return m_kind; }
    qreal cornerRadius() const { return m_radius; }

    QPainterPath path(const QRectF& rect) const;
    // The outline of width `lineWidth` drawn inside the shape's edge: its outer edge lies on the
    // shape's edge. Filled, it gives the border.
    QPainterPath insideBorder(const QRectF& rect, qreal lineWidth) const;

    bool operator==(const Shape&) const = default;

private:
    Shape(Kind kind, qreal radius) : m_kind(kind), m_radius(radius) {}
    Kind m_kind;
    qreal m_radius;
};

} // namespace ui
