#pragma once

#include "Color.h"

#include <QEvent>
#include <QMetaType>

class QWidget;

namespace ui {

// What a text, a symbol or a shape is drawn with: a colour, or one of the hierarchical levels
// (primary, secondary, tertiary), which are dimmer shades of the foreground the widget inherits.
class ShapeStyle {
public:
    ShapeStyle() = default;                     // the inherited foreground itself
    ShapeStyle(Color color) : m_color(color) {} // NOLINT: a colour is a style

    static ShapeStyle primary() { return ShapeStyle(); }
    static ShapeStyle secondary() { return ShapeStyle(0.6); }
    static ShapeStyle tertiary() { return ShapeStyle(0.3); }

    bool isHierarchical() const { return !m_color.has_value(); }
    // Resolves the style for `widget`: a colour for its appearance, a level against the
    // foreground its ancestors set (the primary colour when none does).
    QColor resolve(const QWidget* widget) const;

    // The foreground a subtree inherits: set on `widget`, it applies to every ui text, symbol
    // and shape below it that has no style of its own.
    static void setForeground(QWidget* widget, const ShapeStyle& style);
    // The foreground `widget` inherits from itself or its nearest ancestor that sets one.
    static QColor inheritedForeground(const QWidget* widget);

    // Sent to a subtree whose inherited foreground changed.
    static QEvent::Type changeEventType();

private:
    explicit ShapeStyle(qreal level) : m_level(level) {}
    std::optional<Color> m_color;
    qreal m_level = 1.0;
};

} // namespace ui

Q_DECLARE_METATYPE(ui::ShapeStyle)
