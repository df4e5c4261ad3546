/*
 * Wraps a widget in layers of Box, one modifier call at a time. m_outer always holds the outermost
 * widget so far. Each layout or drawing modifier asks layerFor() whether the current outer Box can
 * take the new setting without changing what earlier calls produced; if not, it wraps that Box in
 * a new one. Foreground, help and layoutPriority set values on the outermost widget directly and
 * never add a layer.
 */
#include "Modifier.h"

#include "Localized.h"
#include "Stack.h"

namespace ui {

// The new Box is given the inner widget and that widget's parent. m_outer then points at the box,
// so later modifiers act on it.
Box* Modifier::wrap()
{
    QWidget* inner = m_outer;
    auto* box = new Box(inner, inner->parentWidget());
    m_outer = box;
    return box;
}

// Whether the next modifier may share the outermost layer, or must wrap it.
Box* Modifier::layerFor(Need need)
{
    // A plain widget that is not yet wrapped always gets its first Box here.
    auto* box = qobject_cast<Box*>(m_outer);
    if (!box)
        return wrap();
    // A box that paints something cannot take margins or a frame, because they would then fall
    // inside its drawing instead of around it.
    const bool drawn = box->hasBackground() || box->hasClip() || box->hasBorder() || box->hasOpacity();
    bool shares = false;
    switch (need) {
    // Example: padding after a background finds drawn true and wraps, so the padding lies outside
    // the background.
    case Need::Margins: shares = !drawn && !box->hasFrame(); break;
    case Need::Frame: shares = !drawn && !box->hasFrame(); break;
    // A background can join a box that only has margins or a frame, so it fills that frame. After
    // a clip or an opacity it needs its own outer layer.
    case Need::Background: shares = !box->hasBackground() && !box->hasClip() && !box->hasOpacity(); break;
    case Need::Clip: shares = !box->hasClip(); break;
    case Need::Border: shares = !box->hasBorder() && !box->hasClip(); break;
    // Opacity never needs a new layer when the outer widget is already a Box.
    case Need::Opacity: shares = true; break;
    }
    return shares ? box : wrap();
}

Modifier& Modifier::padding(Edges edges, int length)
{
    // Leading maps to the left margin and Trailing to the right. Edges that are not selected stay
    // 0, so padding(edges::horizontal, 10) adds (10, 0, 10, 0).
    QMargins margins;
    if (edges & Edge::Top)
        margins.setTop(length);
    if (edges & Edge::Bottom)
        margins.setBottom(length);
    if (edges & Edge::Leading)
        margins.setLeft(length);
    if (edges & Edge::Trailing)
        margins.setRight(length);
    layerFor(Need::Margins)->addMargins(margins);
    return *this;
}

Modifier& Modifier::frame(std::optional<int> width, std::optional<int> height, Qt::Alignment alignment)
{
    Box* box = layerFor(Need::Frame);
    // Marked so that later margins or frames wrap this box instead of resizing inside it.
    box->markFrame();
    // Only the axes that are given become Fixed; the other axis keeps the box's current policy.
    QSizePolicy policy = box->sizePolicy();
    if (width) {
        box->setFixedWidth(*width);
        policy.setHorizontalPolicy(QSizePolicy::Fixed);
    }
    if (height) {
        box->setFixedHeight(*height);
        policy.setVerticalPolicy(QSizePolicy::Fixed);
    }
    box->setSizePolicy(policy);
    box->setContentAlignment(alignment);
    return *this;
}

Modifier& Modifier::maxWidth(int width, Qt::Alignment alignment)
{
    Box* box = layerFor(Need::Frame);
    box->markFrame();
    box->setMaximumWidth(width);
    // Only infinity makes the box expand horizontally and apply the alignment. A finite maximum
    // leaves the policy and alignment as they were.
    if (width == infinity) {
        QSizePolicy policy = box->sizePolicy();
        policy.setHorizontalPolicy(QSizePolicy::Expanding);
        box->setSizePolicy(policy);
        box->setContentAlignment(alignment);
    }
    return *this;
}

Modifier& Modifier::maxHeight(int height)
{
    Box* box = layerFor(Need::Frame);
    box->markFrame();
    box->setMaximumHeight(height);
    return *this;
}

Modifier& Modifier::background(const ShapeStyle& style, const Shape& shape)
{
    layerFor(Need::Background)->setBackground(style, shape);
    return *this;
}

Modifier& Modifier::foreground(const ShapeStyle& style)
{
    // Set on the outermost widget without any new layer, whether or not that widget is a Box.
    ShapeStyle::setForeground(m_outer, style);
    return *this;
}

Modifier& Modifier::clipShape(const Shape& shape)
{
    layerFor(Need::Clip)->setClip(shape);
    return *this;
}

Modifier& Modifier::border(const ShapeStyle& style, qreal lineWidth, const Shape& shape)
{
    layerFor(Need::Border)->setBorder(style, lineWidth, shape);
    return *this;
}

Modifier& Modifier::opacity(qreal opacity)
{
    layerFor(Need::Opacity)->setOpacity(opacity);
    return *this;
}

Modifier& Modifier::help(const QString& text)
{
    // Escaped, so that a tooltip shows data as written even where Qt would guess rich text.
    m_outer->setToolTip(plainToolTip(text));
    // Assistive technology reads the tooltip as a description: the text itself, not its markup.
    m_outer->setAccessibleDescription(text);
    return *this;
}

Modifier& Modifier::layoutPriority(int priority)
{
    // Stored as a dynamic property on the outermost widget, under the key that Stack defines.
    m_outer->setProperty(Stack::layoutPriorityProperty, priority);
    return *this;
}

} // namespace ui
