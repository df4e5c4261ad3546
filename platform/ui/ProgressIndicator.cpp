/*
 * Draws eight strokes around the centre and fades them by position. A timer that runs only while
 * the widget is shown advances a step every 80 ms and repaints, so the brightest stroke turns
 * around the ring.
 */
#include "ProgressIndicator.h"

#include "ShapeStyle.h"

#include <QPainter>
#include <QTimer>

namespace ui {

namespace {
constexpr int strokes = 8;
}

ProgressIndicator::ProgressIndicator(int side, QWidget* parent)
    : QWidget(parent), m_side(side), m_timer(new QTimer(this))
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    m_timer->setInterval(80);
    connect(m_timer, &QTimer::timeout, this, [this] {
        // The step wraps around through 0 to 7.
        m_step = (m_step + 1) % strokes;
        update();
    });
}

bool ProgressIndicator::isAnimating() const
{
    return m_timer->isActive();
}

void ProgressIndicator::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    m_timer->start();
}

void ProgressIndicator::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    m_timer->stop();
}

void ProgressIndicator::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const qreal side = std::min(width(), height());
    painter.translate(width() / 2.0, height() / 2.0);
    QColor color = ShapeStyle::inheritedForeground(this);
    QPen pen;
    // The pen is a tenth of the side but never thinner than 1.5. At 16 px it is 1.6.
    pen.setWidthF(std::max(1.5, side / 10));
    pen.setCapStyle(Qt::RoundCap);
    for (int i = 0; i < strokes; ++i) {
        QColor stroke = color;
        // Stroke i gets ((i + 8 - step) % 8) / 7 of the range from 0.25 to 1 times the
        // foreground's alpha. At step 0, stroke 0 is at 0.25 and stroke 7 is at full alpha.
        stroke.setAlphaF(float(color.alphaF() * (0.25 + 0.75 * ((i + strokes - m_step) % strokes) / (strokes - 1))));
        pen.setColor(stroke);
        painter.setPen(pen);
        // Each stroke runs from 22% to 45% of the side out from the centre, pointing up before
        // each rotation.
        painter.drawLine(QPointF(0, -side * 0.22), QPointF(0, -side * 0.45));
        painter.rotate(360.0 / strokes);
    }
}

} // namespace ui
