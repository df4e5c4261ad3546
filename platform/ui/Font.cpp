/*
 * Maps text styles to sizes and weights and builds system fonts from them: style picks the style's
 * size and its own weight unless one is given, and system sets these on the application font or on
 * the fixed-width system font.
 */
#include "Font.h"

#include <QFontDatabase>
#include <QGuiApplication>

#include <cmath>

namespace ui {

qreal Font::pointSize(TextStyle style)
{
    switch (style) {
    case TextStyle::Title3: return 15;
    case TextStyle::Headline: return 13;
    case TextStyle::Body: return 13;
    case TextStyle::Callout: return 12;
    case TextStyle::Subheadline: return 11;
    case TextStyle::Caption: return 10;
    case TextStyle::Caption2: return 10;
    }
    // Only a value outside the enumeration reaches this fallback.
    return 13;
}

QFont::Weight Font::qtWeight(FontWeight weight)
{
    switch (weight) {
    case FontWeight::Regular: return QFont::Normal;
    case FontWeight::Medium: return QFont::Medium;
    case FontWeight::Semibold: return QFont::DemiBold;
    case FontWeight::Bold: return QFont::Bold;
    }
    return QFont::Normal;
}

QFont Font::style(TextStyle style, std::optional<FontWeight> weight)
{
    FontWeight own = FontWeight::Regular;
    // Headline is bold and Caption2 medium by default, so style(Caption2) gives a 10-pixel medium
    // font.
    if (style == TextStyle::Headline)
        own = FontWeight::Bold;
    else if (style == TextStyle::Caption2)
        own = FontWeight::Medium;
    return system(pointSize(style), weight.value_or(own));
}

QFont Font::system(qreal size, FontWeight weight, FontDesign design)
{
    QFont font = design == FontDesign::Monospaced ? QFontDatabase::systemFont(QFontDatabase::FixedFont)
                                                  : QGuiApplication::font();
    // Rounded to whole pixels and at least 1, so a size of 0.4 still gives 1.
    font.setPixelSize(std::max(1, int(std::lround(size))));
    font.setWeight(qtWeight(weight));
    if (design == FontDesign::Monospaced)
        font.setStyleHint(QFont::Monospace);
    return font;
}

} // namespace ui
