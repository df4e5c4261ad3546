/*
 * Resolves styles to colours. The inherited foreground is stored as a dynamic property on widgets
 * and found by walking up the parent chain; a change is announced by a custom event sent to the
 * whole subtree.
 */
#include "ShapeStyle.h"

#include <QCoreApplication>
#include <QVariant>
#include <QWidget>

namespace ui {

namespace {

constexpr const char* foregroundProperty = "ui.foreground";

QColor scaledAlpha(QColor color, qreal factor)
{
    color.setAlphaF(float(color.alphaF() * factor));
    return color;
}

} // namespace

QEvent::Type ShapeStyle::changeEventType()
{
    // Registered once, on first use, so every caller gets the same event type.
    static const auto type = QEvent::Type(QEvent::registerEventType());
    return type;
}

QColor ShapeStyle::resolve(const QWidget* widget) const
{
    if (m_color)
        return m_color->resolved(widget);
    return scaledAlpha(inheritedForeground(widget), m_level);
}

QColor ShapeStyle::inheritedForeground(const QWidget* widget)
{
    qreal factor = 1.0;
    for (const QWidget* w = widget; w; w = w->parentWidget()) {
        const QVariant value = w->property(foregroundProperty);
        if (!value.isValid())
            continue;
        const auto style = value.value<ShapeStyle>();
        if (style.m_color)
            return scaledAlpha(style.m_color->resolved(widget), factor);
        // Levels met along the way multiply: under an ancestor set to tertiary (0.3), the
        // foreground is the primary colour at 0.3 alpha, and a secondary style (0.6) resolves
        // there to 0.18.
        factor *= style.m_level;
    }
    return scaledAlpha(Color::primary().resolved(widget), factor);
}

void ShapeStyle::setForeground(QWidget* widget, const ShapeStyle& style)
{
    widget->setProperty(foregroundProperty, QVariant::fromValue(style));
    QEvent event(changeEventType());
    QCoreApplication::sendEvent(widget, &event);
    for (QWidget* child : widget->findChildren<QWidget*>())
        QCoreApplication::sendEvent(child, &event);
}

} // namespace ui
