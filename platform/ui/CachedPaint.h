#pragma once

#include <QColor>
#include <QSize>
#include <QString>

#include <functional>

class QPainter;

namespace ui {

class Shape;

// Draws what `paint` draws over a rectangle of `size` at the painter's origin, through a pixmap
// kept under `key` (with the size and the scale added): antialiased shapes are filled once per
// size, colour and scale, then copied, which costs a fraction of filling them on every paint.
void paintCached(QPainter& painter, const QSize& size, const QString& key, const std::function<void(QPainter&)>& paint);

// Parts of cache keys.
QString cacheKey(const Shape& shape);
QString cacheKey(const QColor& color);

} // namespace ui
