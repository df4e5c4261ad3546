#pragma once

#include "Color.h"

#include <QIcon>
#include <QString>

namespace ui {

enum class SymbolRenderingMode { Monochrome, Hierarchical };

// An image of a system symbol, as a label shows it: its name, rendering mode and colour.
class Image {
public:
    static Image system(const QString& name) { return Image(name); }

    Image& renderingMode(SymbolRenderingMode mode)
    {
        m_mode = mode;
        return *this;
    }
    Image& foregroundColor(const Color& color)
    {
        m_color = color;
        return *this;
    }

    const QString& systemName() const { return m_name; }
    SymbolRenderingMode mode() const { return m_mode; }
    const Color& color() const { return m_color; }

    // The symbol as an icon of `pointSize` points, at 1x and 2x, for the current appearance.
    QIcon icon(qreal pointSize) const;
    // The same in `color` instead of the image's own.
    QIcon icon(qreal pointSize, const QColor& color) const;

    bool operator==(const Image&) const = default;

private:
    explicit Image(const QString& name) : m_name(name) {}
    QString m_name;
    SymbolRenderingMode m_mode = SymbolRenderingMode::Monochrome;
    Color m_color = Color::primary();
};

} // namespace ui
