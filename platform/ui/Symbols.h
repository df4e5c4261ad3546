#pragma once

#include <QColor>
#include <QFont>
#include <QPixmap>
#include <QString>

#include <optional>

class QPainter;
class QRectF;

namespace ui {

// System symbols by name ("bolt.fill", "tray" ...), drawn from the Material Icons font. Names the
// table does not know are drawn as one fallback glyph.
class Symbols {
public:
    // The glyph of `name`, or none when the table does not know it.
    static std::optional<char32_t> lookup(const QString& name);
    // The glyph of `name`, or the fallback glyph.
    static char32_t glyph(const QString& name);
    static char32_t fallbackGlyph();
    // Every name the table knows.
    static QStringList names();

    // The icon font sized for a symbol shown beside text of `pointSize` points.
    static QFont font(qreal pointSize);
    // Side of the square a symbol of `pointSize` takes.
    static qreal boxSide(qreal pointSize);
    // Whether the icon font could be loaded (without it symbols draw as the fallback box).
    static bool isFontAvailable();

    static void draw(QPainter& painter, const QRectF& rect, const QString& name, qreal pointSize, const QColor& color);
    static QPixmap pixmap(const QString& name, qreal pointSize, const QColor& color, qreal devicePixelRatio = 1.0);
};

} // namespace ui
