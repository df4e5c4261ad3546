/*
 * Draws through QPixmapCache: paintCached renders the callback once per key, size and device scale
 * into a transparent, antialiased pixmap, stores it, and copies it on later paints; the cacheKey
 * overloads make key parts from a shape or a colour.
 */
#include "CachedPaint.h"

#include "Shape.h"

#include <QPainter>
#include <QPixmap>
#include <QPixmapCache>

namespace ui {

void paintCached(QPainter& painter, const QSize& size, const QString& key, const std::function<void(QPainter&)>& paint)
{
    if (size.isEmpty())
        return;
    const qreal scale = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    const QString fullKey = QStringLiteral("ui:%1:%2x%3@%4").arg(key).arg(size.width()).arg(size.height()).arg(scale);
    QPixmap pixmap;
    if (!QPixmapCache::find(fullKey, &pixmap)) {
        // For key "btn" at 20x10 and scale 2, the entry is "ui:btn:20x10@2", a 40x20 device-pixel
        // pixmap drawn as 20x10.
        pixmap = QPixmap(size * scale);
        pixmap.setDevicePixelRatio(scale);
        pixmap.fill(Qt::transparent);
        QPainter offscreen(&pixmap);
        offscreen.setRenderHint(QPainter::Antialiasing);
        paint(offscreen);
        offscreen.end();
        QPixmapCache::insert(fullKey, pixmap);
    }
    painter.drawPixmap(0, 0, pixmap);
}

QString cacheKey(const Shape& shape)
{
    return QStringLiteral("%1/%2").arg(int(shape.kind())).arg(shape.cornerRadius());
}

QString cacheKey(const QColor& color)
{
    return QString::number(color.rgba64(), 16);
}

} // namespace ui
