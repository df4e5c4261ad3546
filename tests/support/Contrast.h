#pragma once

#include <QColor>
#include <QIcon>
#include <QImage>
#include <QList>
#include <QPainter>

#include <algorithm>
#include <array>
#include <cmath>

namespace testsupport {

// WCAG 2 relative luminance and contrast ratio of opaque colours.
inline double relativeLuminance(const QColor& color)
{
    const auto linear = [](double c) { return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4); };
    return 0.2126 * linear(color.redF()) + 0.7152 * linear(color.greenF()) + 0.0722 * linear(color.blueF());
}

inline double contrastRatio(const QColor& a, const QColor& b)
{
    const double la = relativeLuminance(a);
    const double lb = relativeLuminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// CIE 1976 colour difference in L*a*b* (D65): about 2 is just noticeable, 20 and more tells two
// colours apart at a glance.
inline double colourDifference(const QColor& a, const QColor& b)
{
    const auto lab = [](const QColor& c) {
        const auto linear = [](double v) { return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
        const double r = linear(c.redF()), g = linear(c.greenF()), bl = linear(c.blueF());
        const double x = (0.4124 * r + 0.3576 * g + 0.1805 * bl) / 0.95047;
        const double y = 0.2126 * r + 0.7152 * g + 0.0722 * bl;
        const double z = (0.0193 * r + 0.1192 * g + 0.9505 * bl) / 1.08883;
        const auto f = [](double t) { return t > 0.008856 ? std::cbrt(t) : 7.787 * t + 16.0 / 116.0; };
        return std::array<double, 3>{116 * f(y) - 16, 500 * (f(x) - f(y)), 200 * (f(y) - f(z))};
    };
    const auto la = lab(a), lb = lab(b);
    return std::hypot(la[0] - lb[0], la[1] - lb[1], la[2] - lb[2]);
}

// What an icon shows on a panel of colour `panel`: the colours of the pixels of its glyph's core
// (its most opaque pixels, leaving out the smoothed edges), as its pixmap (side by side points
// at 2x) draws them on the panel.
inline QList<QColor> inkOnPanel(const QIcon& icon, const QColor& panel, int side = 20)
{
    QImage glyph = icon.pixmap(QSize(side, side), 2.0).toImage().convertToFormat(QImage::Format_ARGB32);
    glyph.setDevicePixelRatio(1);
    QImage composed(glyph.size(), QImage::Format_ARGB32);
    composed.fill(panel);
    {
        QPainter painter(&composed);
        painter.drawImage(0, 0, glyph);
    }
    int opaque = 0;
    for (int y = 0; y < glyph.height(); ++y)
        for (int x = 0; x < glyph.width(); ++x)
            opaque = std::max(opaque, qAlpha(glyph.pixel(x, y)));
    QList<QColor> ink;
    for (int y = 0; y < glyph.height(); ++y)
        for (int x = 0; x < glyph.width(); ++x)
            if (opaque > 0 && qAlpha(glyph.pixel(x, y)) >= opaque - 8)
                ink.append(composed.pixelColor(x, y));
    return ink;
}

} // namespace testsupport
