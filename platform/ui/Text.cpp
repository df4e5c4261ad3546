/*
 * A QLabel that shows plain, localized or bold-styled text and keeps its colour in step with a
 * ShapeStyle or the inherited foreground. Plain text with a line limit of 1 is sized and painted
 * here as one elided line built by singleLine(). Wrapped plain text with a maximum width gets its
 * size hint here too, and every other case defers to QLabel. applyForeground() writes the resolved
 * colour into the palette. event() runs it again after style, palette, parent or polish events.
 */
#include "Text.h"

#include "Localized.h"

#include <QPainter>
#include <QStyle>

#include <cmath>

namespace ui {

Text::Text(const QString& text, QWidget* parent) : QLabel(parent)
{
    // Plain format is set first, so setText shows markup characters verbatim.
    setTextFormat(Qt::PlainText);
    setText(text);
    // Inside a button a label would otherwise draw in the button's text colour.
    setForegroundRole(QPalette::WindowText);
    setFont(Font::style(TextStyle::Body));
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    applyForeground();
}

Text* Text::localized(const char* key, QWidget* parent)
{
    return new Text(ui::localized(key), parent);
}

Text* Text::styled(const char* key, QWidget* parent)
{
    auto* text = new Text(QString(), parent);
    // Without switching to rich text here, the HTML would show as literal tags, since the
    // constructor set plain text.
    text->setTextFormat(Qt::RichText);
    text->setText(styledTextHtml(ui::localized(key)));
    return text;
}

Text& Text::setTextStyle(TextStyle style, std::optional<FontWeight> weight)
{
    setFont(Font::style(style, weight));
    return *this;
}

Text& Text::setSystemFont(qreal size, FontWeight weight, FontDesign design)
{
    setFont(Font::system(size, weight, design));
    return *this;
}

Text& Text::setStyle(const ShapeStyle& style)
{
    m_style = style;
    applyForeground();
    return *this;
}

Text& Text::setLineLimit(std::optional<int> lines)
{
    m_lineLimit = lines;
    // Only limits above one turn wrapping on. A limit of 1, or none, turns it off, though
    // setWrapping can turn it back on.
    setWordWrap(lines && *lines > 1);
    updateGeometry();
    update();
    return *this;
}

Text& Text::setWrapping(bool wraps)
{
    setWordWrap(wraps);
    return *this;
}

Text& Text::setMultilineAlignment(Qt::Alignment alignment)
{
    setAlignment(alignment | (this->alignment() & Qt::AlignVertical_Mask));
    return *this;
}

bool Text::isOneLine() const
{
    // Rich text from styled() always takes QLabel's own path, even with a limit of 1.
    return m_lineLimit == 1 && textFormat() == Qt::PlainText;
}

QString Text::singleLine() const
{
    QString line = text();
    // CR LF is replaced as a pair first so it gives one space, not two.
    line.replace(QLatin1String("\r\n"), QLatin1String(" "));
    for (QChar& c : line) {
        const char16_t u = c.unicode();
        // Also covers NEL and the Unicode line and paragraph separators, so none of them can break
        // the single line.
        if (u == u'\n' || u == u'\r' || u == u'\v' || u == u'\f' || u == 0x85 || u == 0x2028 || u == 0x2029)
            c = QLatin1Char(' ');
    }
    return line;
}

QSize Text::sizeHint() const
{
    if (isOneLine()) {
        const QMargins frame = contentsMargins() + QMargins(margin(), margin(), margin(), margin());
        // Whole pixels, rounded up, so that the text fits the width it asked for.
        const int width = int(std::ceil(QFontMetricsF(font()).horizontalAdvance(singleLine())));
        // The height is one font line whatever the text, so an empty one-line text is still one
        // line high.
        return {width + frame.left() + frame.right(), fontMetrics().height() + frame.top() + frame.bottom()};
    }
    // QLabel guesses a width for wrapped text (at times half of what it may take); a plain text
    // with a maximum width takes what it needs up to that width instead.
    if (!wordWrap() || textFormat() != Qt::PlainText || maximumWidth() >= QWIDGETSIZE_MAX)
        return QLabel::sizeHint();
    const QMargins frame = contentsMargins() + QMargins(margin(), margin(), margin(), margin());
    const int extra = frame.left() + frame.right();
    // Width of the widest line, laid out without wrapping.
    const int natural = fontMetrics().boundingRect(QRect(0, 0, QWIDGETSIZE_MAX, QWIDGETSIZE_MAX), 0, text()).width();
    // With a natural width of 300, margins of 8 and a maximum of 200, this asks for 200, and
    // heightForWidth(200) gives the wrapped height.
    const int width = std::min(natural + extra, maximumWidth());
    return {width, heightForWidth(width)};
}

QSize Text::minimumSizeHint() const
{
    if (wordWrap() && textFormat() == Qt::PlainText && maximumWidth() < QWIDGETSIZE_MAX)
        return sizeHint();
    if (isOneLine()) {
        QSize size = sizeHint();
        // May shrink to an ellipsis plus 2 pixels; paintEvent then elides to whatever width is
        // given.
        size.setWidth(std::min(size.width(), fontMetrics().horizontalAdvance(QStringLiteral("…")) + 2));
        return size;
    }
    QSize size = QLabel::minimumSizeHint();
    if (m_lineLimit == 1)
        size.setWidth(std::min(size.width(), fontMetrics().horizontalAdvance(QStringLiteral("…")) + 2));
    return size;
}

void Text::paintEvent(QPaintEvent* event)
{
    if (!isOneLine()) {
        QLabel::paintEvent(event);
        return;
    }
    QPainter painter(this);
    const QRect area = contentsRect().adjusted(margin(), margin(), -margin(), -margin());
    const QString line = singleLine();
    // Cut at the right end to fit the inner width.
    const QString shown = fontMetrics().elidedText(line, Qt::ElideRight, area.width());
    // Placed by the layout's direction, but read in the text's own: the ellipsis ends the text,
    // whichever way the panel runs.
    painter.setLayoutDirection(line.isRightToLeft() ? Qt::RightToLeft : Qt::LeftToRight);
    // Left and right are already resolved for the widget's direction here. AlignAbsolute keeps the
    // painter's text direction from flipping them again.
    const Qt::Alignment placed = QStyle::visualAlignment(layoutDirection(), alignment()) | Qt::AlignAbsolute;
    style()->drawItemText(&painter, area, int(placed), palette(), isEnabled(), shown, foregroundRole());
}

bool Text::event(QEvent* event)
{
    const auto type = event->type();
    // The base class handles the event first, so a polish or palette change is applied before the
    // colour is written over it.
    const bool result = QLabel::event(event);
    if (type == ShapeStyle::changeEventType() || type == QEvent::PaletteChange || type == QEvent::ParentChange ||
        type == QEvent::Polish)
        applyForeground();
    return result;
}

void Text::applyForeground()
{
    // setPalette sends a PaletteChange, which event() answers by calling this again; the flag
    // stops that nested call.
    if (m_applying)
        return;
    const QColor color = m_style ? m_style->resolve(this) : ShapeStyle::inheritedForeground(this);
    // When both roles already hold the colour, the palette is left alone and no further events are
    // sent.
    if (palette().color(QPalette::WindowText) == color && palette().color(QPalette::Text) == color)
        return;
    m_applying = true;
    QPalette p = palette();
    p.setColor(QPalette::WindowText, color);
    p.setColor(QPalette::Text, color);
    setPalette(p);
    m_applying = false;
}

} // namespace ui
