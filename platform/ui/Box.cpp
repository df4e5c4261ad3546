/*
 * Implements one modifier layer: a grid layout holds the single child with margins around it, and
 * the layer paints its background, then its border, clipped to the clip shape, behind the child.
 * Painting goes through a cache keyed by the shapes, resolved colours and line width, so a change
 * to what is drawn must change the key or call update. Opacity is applied through a graphics
 * opacity effect that is made once and reused.
 */
#include "Box.h"

#include "CachedPaint.h"

#include <QGraphicsOpacityEffect>
#include <QGridLayout>
#include <QPainter>

namespace ui {

Box::Box(QWidget* content, QWidget* parent) : QWidget(parent), m_content(content), m_layout(new QGridLayout(this))
{
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(0);
    m_layout->addWidget(content, 0, 0);
    // The layer takes the child's size policy, so it grows or stays fixed as the child would.
    setSizePolicy(content->sizePolicy());
}

bool Box::grows(const QWidget* widget, Qt::Orientation orientation)
{
    // A fixed length leaves nothing to grow into, whatever the policy says.
    if (orientation == Qt::Horizontal ? widget->minimumWidth() == widget->maximumWidth()
                                      : widget->minimumHeight() == widget->maximumHeight())
        return false;
    const QSizePolicy policy = widget->sizePolicy();
    const int along = orientation == Qt::Horizontal ? policy.horizontalPolicy() : policy.verticalPolicy();
    if (along & QSizePolicy::ExpandFlag)
        return true;
    const QLayout* layout = widget->layout();
    // A growable policy counts only when the layout inside expands that way; e.g. Preferred with a
    // layout holding an expanding spacer grows.
    return (along & QSizePolicy::GrowFlag) && layout && (layout->expandingDirections() & orientation);
}

void Box::addMargins(const QMargins& margins)
{
    m_margins += margins;
    applyMargins();
}

void Box::applyMargins()
{
    // Margins are kept in leading/trailing terms and swapped only here for right-to-left, so
    // addMargins never stores mirrored values.
    if (layoutDirection() == Qt::RightToLeft)
        m_layout->setContentsMargins(m_margins.right(), m_margins.top(), m_margins.left(), m_margins.bottom());
    else
        m_layout->setContentsMargins(m_margins);
}

void Box::setBackground(const ShapeStyle& style, const Shape& shape)
{
    m_background.emplace(style, shape);
    update();
}

void Box::setClip(const Shape& shape)
{
    m_clip = shape;
    update();
}

void Box::setBorder(const ShapeStyle& style, qreal lineWidth, const Shape& shape)
{
    m_border = Border{style, lineWidth, shape};
    update();
}

void Box::setContentAlignment(Qt::Alignment alignment)
{
    // Content that grows (a shape, a maximum-width frame) fills the frame along that axis.
    if (grows(m_content, Qt::Horizontal))
        alignment &= ~Qt::Alignment(Qt::AlignHorizontal_Mask);
    if (grows(m_content, Qt::Vertical))
        alignment &= ~Qt::Alignment(Qt::AlignVertical_Mask);
    m_layout->setAlignment(m_content, alignment);
}

void Box::setOpacity(qreal opacity)
{
    // Successive calls multiply: 0.5 and then 0.5 gives 0.25.
    m_opacity = opacity * m_opacity.value_or(1.0);
    auto* effect = qobject_cast<QGraphicsOpacityEffect*>(graphicsEffect());
    if (!effect) {
        effect = new QGraphicsOpacityEffect(this);
        setGraphicsEffect(effect);
    }
    effect->setOpacity(*m_opacity);
}

void Box::replaceOpacity(qreal opacity)
{
    m_opacity.reset();
    setOpacity(opacity);
}

QColor Box::backgroundColor() const
{
    return m_background ? m_background->first.resolve(this) : QColor(Qt::transparent);
}

QColor Box::borderColor() const
{
    return m_border ? m_border->style.resolve(this) : QColor(Qt::transparent);
}

void Box::paintEvent(QPaintEvent*)
{
    if (!m_background && !m_border)
        return;
    const QRectF bounds(rect());
    const QColor background = backgroundColor();
    const QColor border = borderColor();
    // The resolved colours are part of the key, so a palette or style change that alters a colour
    // misses the cache and repaints.
    QString key = m_clip ? cacheKey(*m_clip) : QStringLiteral("-");
    if (m_background)
        key += QLatin1Char(':') + cacheKey(m_background->second) + cacheKey(background);
    if (m_border)
        key += QLatin1Char(':') + cacheKey(m_border->shape) + cacheKey(border) + QString::number(m_border->lineWidth);
    QPainter painter(this);
    paintCached(painter, size(), key, [&](QPainter& p) {
        if (m_clip)
            p.setClipPath(m_clip->path(bounds));
        if (m_background)
            p.fillPath(m_background->second.path(bounds), background);
        if (m_border)
            p.fillPath(m_border->shape.insideBorder(bounds, m_border->lineWidth), border);
    });
}

bool Box::event(QEvent* event)
{
    // Style and palette changes can change the resolved colours, so they repaint; a direction
    // change mirrors the margins again.
    if (event->type() == ShapeStyle::changeEventType() || event->type() == QEvent::PaletteChange)
        update();
    else if (event->type() == QEvent::LayoutDirectionChange)
        applyMargins();
    return QWidget::event(event);
}

} // namespace ui
