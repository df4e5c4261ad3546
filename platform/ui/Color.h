#pragma once

#include <QColor>

class QWidget;

namespace ui {

// A colour with a light and a dark value, resolved against the appearance where it is drawn.
// The named colours are the system's; `opacity` multiplies the alpha.
class Color {
public:
    Color(QColor light, QColor dark) : m_light(light), m_dark(dark) {}
    explicit Color(QColor both) : m_light(both), m_dark(both) {}

    static Color red();
    static Color green();
    static Color blue();
    static Color purple();
    static Color gray();
    static Color clear();
    // The fixed label colours (not the hierarchical styles of ShapeStyle).
    static Color primary();
    static Color secondary();
    static Color tertiary();
    // Colour of links and of the separator line.
    static Color link();
    static Color separator();
    // The ring around the control that has the keyboard focus.
    static Color focusRing();
    // Text on a prominent (filled) button.
    static Color white();

    Color opacity(qreal factor) const;

    QColor light() const { return m_light; }
    QColor dark() const { return m_dark; }
    QColor resolved(bool isDark) const { return isDark ? m_dark : m_light; }
    // The value for the appearance of `widget`'s palette (the application's when null).
    QColor resolved(const QWidget* widget) const;

    bool operator==(const Color&) const = default;

private:
    QColor m_light;
    QColor m_dark;
};

} // namespace ui
