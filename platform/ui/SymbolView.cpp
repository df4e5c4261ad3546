/*
 * Widget that paints one named symbol through Symbols in a fixed square sized from its point size,
 * in its own ShapeStyle colour or else the inherited foreground. Setters return the widget for
 * chaining and schedule a repaint, and style or palette change events repaint it too.
 */
#include "SymbolView.h"

#include "Symbols.h"

#include <QPainter>

namespace ui {

SymbolView::SymbolView(const QString& name, qreal pointSize, QWidget* parent)
    : QWidget(parent), m_name(name), m_pointSize(pointSize)
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setAttribute(Qt::WA_TranslucentBackground);
}

SymbolView& SymbolView::setName(const QString& name)
{
    // Setting the same name again causes no repaint.
    if (name != m_name) {
        m_name = name;
        update();
    }
    return *this;
}

SymbolView& SymbolView::setPointSize(qreal pointSize)
{
    m_pointSize = pointSize;
    // The size hint is derived from the point size, so layouts are told to ask for it again.
    updateGeometry();
    update();
    return *this;
}

SymbolView& SymbolView::setStyle(const ShapeStyle& style)
{
    m_style = style;
    update();
    return *this;
}

QColor SymbolView::color() const
{
    // Resolved at every paint rather than cached, which is why style and palette events only need
    // to repaint.
    return m_style ? m_style->resolve(this) : ShapeStyle::inheritedForeground(this);
}

QSize SymbolView::sizeHint() const
{
    const int side = int(Symbols::boxSide(m_pointSize));
    return {side, side};
}

void SymbolView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    Symbols::draw(painter, QRectF(rect()), m_name, m_pointSize, color());
}

bool SymbolView::event(QEvent* event)
{
    if (event->type() == ShapeStyle::changeEventType() || event->type() == QEvent::PaletteChange)
        update();
    return QWidget::event(event);
}

} // namespace ui
