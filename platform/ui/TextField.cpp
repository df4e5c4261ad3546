/*
 * Draws a line edit's placeholder itself in the one case where Qt hides it: a focused field with
 * horizontally centred alignment.
 */
#include "TextField.h"

#include <QPainter>
#include <QStyleOptionFrame>

namespace ui {

TextField::TextField(const QString& placeholder, QWidget* parent) : QLineEdit(parent)
{
    setFrame(true);
    setPlaceholderText(placeholder);
}

void TextField::paintEvent(QPaintEvent* event)
{
    QLineEdit::paintEvent(event);
    const bool hiddenByQt = hasFocus() && (alignment() & Qt::AlignHCenter);
    // Nothing is added when Qt drew the placeholder, when there is text, or when there is no
    // placeholder.
    if (!hiddenByQt || !text().isEmpty() || placeholderText().isEmpty())
        return;
    QStyleOptionFrame option;
    initStyleOption(&option);
    // Uses the same contents area and text margins the line edit lays its own text in.
    const QRect area =
        style()->subElementRect(QStyle::SE_LineEditContents, &option, this).marginsRemoved(textMargins());
    QPainter painter(this);
    painter.setPen(palette().color(QPalette::PlaceholderText));
    painter.drawText(area, int(Qt::AlignCenter),
                     fontMetrics().elidedText(placeholderText(), Qt::ElideRight, area.width()));
}

} // namespace ui
