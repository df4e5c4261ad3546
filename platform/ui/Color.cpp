/*
 * Defines the named colours as light and dark pairs, each built by a local helper from 0-255
 * channels and an alpha fraction, plus the opacity scaling and the widget-based resolution that
 * asks Appearance whether the widget is dark.
 */
#include "Color.h"

#include "Appearance.h"

namespace ui {

namespace {

QColor rgba(int r, int g, int b, qreal alpha = 1.0)
{
    QColor c(r, g, b);
    c.setAlphaF(float(alpha));
    return c;
}

} // namespace

Color Color::red()
{
    return {rgba(255, 59, 48), rgba(255, 69, 58)};
}
Color Color::green()
{
    return {rgba(40, 205, 65), rgba(50, 215, 75)};
}
Color Color::blue()
{
    return {rgba(0, 122, 255), rgba(10, 132, 255)};
}
Color Color::purple()
{
    return {rgba(175, 82, 222), rgba(191, 90, 242)};
}
Color Color::gray()
{
    return {rgba(142, 142, 147), rgba(152, 152, 157)};
}
// One value for both appearances, fully transparent.
Color Color::clear()
{
    return Color(rgba(0, 0, 0, 0));
}
Color Color::primary()
{
    return {rgba(0, 0, 0, 0.85), rgba(255, 255, 255, 0.85)};
}
Color Color::secondary()
{
    return {rgba(0, 0, 0, 0.5), rgba(255, 255, 255, 0.55)};
}
Color Color::tertiary()
{
    return {rgba(0, 0, 0, 0.26), rgba(255, 255, 255, 0.25)};
}
Color Color::link()
{
    return {rgba(0, 104, 218), rgba(65, 156, 255)};
}
Color Color::focusRing()
{
    return {rgba(10, 100, 230), rgba(70, 155, 255)};
}
Color Color::separator()
{
    return {rgba(0, 0, 0, 0.1), rgba(255, 255, 255, 0.1)};
}
Color Color::white()
{
    return Color(rgba(255, 255, 255));
}

// Scales the alpha of both values, so secondary().opacity(0.5) gives a light alpha of 0.25 and a
// dark one of 0.275.
Color Color::opacity(qreal factor) const
{
    Color result = *this;
    result.m_light.setAlphaF(float(m_light.alphaF() * factor));
    result.m_dark.setAlphaF(float(m_dark.alphaF() * factor));
    return result;
}

QColor Color::resolved(const QWidget* widget) const
{
    return resolved(Appearance::isDark(widget));
}

} // namespace ui
