/*
 * Implements a push button that wraps any label widget and draws its own bezel or highlight for
 * each style. The label ignores the mouse so that clicks land on the button, and the accessible
 * name is gathered from the Text widgets in the label. applyLook sets the bezel margins and the
 * label's foreground from the style, tint and enabled state, and runs again whenever one of those
 * changes. paintEvent draws the style's background from the hover and press state, and the focus
 * ring follows the highlight shape a few pixels outside.
 */
#include "Button.h"

#include "FocusRing.h"
#include "Localized.h"
#include "ShapeStyle.h"
#include "Shape.h"
#include "Text.h"

#include <QDesktopServices>
#include <QHBoxLayout>
#include <QPainter>
#include <QShortcut>
#include <QStyleOptionButton>
#include <QTextDocumentFragment>

namespace ui {

namespace {

// The focus ring runs this far outside the button.
constexpr int focusRingOutset = 3;

// Padding between the bezel and the label for each control size; plain and link buttons have no
// bezel and so no padding. E.g. a regular bordered button adds 12 on each side and 4 above and
// below.
QMargins bezelMargins(Button::Style style, Button::ControlSize size)
{
    if (style == Button::Style::Plain || style == Button::Style::Link)
        return {};
    switch (size) {
    case Button::ControlSize::Small: return {8, 2, 8, 2};
    case Button::ControlSize::Regular: return {12, 4, 12, 4};
    case Button::ControlSize::Large: return {16, 7, 16, 7};
    }
    // Reached only for a value outside the enumeration.
    return {};
}

} // namespace

// Plain and link buttons get a tighter highlight corner radius (4) than bezelled ones (6).
Button::Button(QWidget* label, Style style, QWidget* parent)
    : QAbstractButton(parent), m_label(label), m_style(style),
      m_highlightShape(style == Style::Plain || style == Style::Link ? Shape::roundedRectangle(4)
                                                                     : Shape::roundedRectangle(6))
{
    auto* layout = new QHBoxLayout(this);
    layout->setSpacing(0);
    layout->addWidget(label, 0, Qt::AlignCenter);
    // Without this the label would take mouse presses and the button would never see them.
    label->setAttribute(Qt::WA_TransparentForMouseEvents);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    if (style == Style::Link)
        setCursor(Qt::PointingHandCursor);
    // Every button is reached with the keyboard; a click does not take the focus.
    setFocusPolicy(Qt::TabFocus);
    FocusRing::attach(this, m_highlightShape, focusRingOutset);
    // The name comes from the label's texts at construction; setAccessibilityLabel overrides it
    // later.
    setAccessibleName(textOf(label));
    applyLook();
}

QString Button::textOf(const QWidget* label)
{
    // The label itself comes first, then its Text descendants in the order findChildren returns
    // them.
    QList<const Text*> texts;
    if (const auto* text = qobject_cast<const Text*>(label))
        texts.append(text);
    for (const Text* text : label->findChildren<const Text*>())
        texts.append(text);
    QStringList parts;
    for (const Text* text : texts) {
        const QString plain = text->textFormat() == Qt::PlainText
                                  ? text->text()
                                  : QTextDocumentFragment::fromHtml(text->text()).toPlainText();
        // Whitespace-only texts are dropped and runs of whitespace collapse; e.g. "Save" and " all
        // files" join as "Save all files".
        if (!plain.trimmed().isEmpty())
            parts.append(plain.simplified());
    }
    return parts.join(QLatin1Char(' '));
}

Button* Button::localized(const char* key, Style style, QWidget* parent)
{
    return new Button(Text::localized(key), style, parent);
}

Button* Button::plainTitle(const QString& title, Style style, QWidget* parent)
{
    return new Button(new Text(title), style, parent);
}

Button* Button::link(const QString& title, const QUrl& destination, QWidget* parent)
{
    Button* button = plainTitle(title, Style::Link, parent);
    // The lambda captures the URL by value, so the button keeps its destination after the caller's
    // copy is gone.
    connect(button, &QAbstractButton::clicked, button, [destination] { QDesktopServices::openUrl(destination); });
    return button;
}

Button& Button::setTint(const Color& tint)
{
    m_tint = tint;
    applyLook();
    return *this;
}

Button& Button::setControlSize(ControlSize size)
{
    m_size = size;
    applyLook();
    return *this;
}

Button& Button::setKeyboardShortcut(const QKeySequence& sequence)
{
    auto* shortcut = new QShortcut(sequence, this);
    shortcut->setContext(Qt::WindowShortcut);
    connect(shortcut, &QShortcut::activated, this, [this] {
        // The shortcut is live in the whole window, so this check keeps a hidden or disabled
        // button from firing.
        if (isEnabled() && isVisible())
            click();
    });
    return *this;
}

Button& Button::setHelp(const QString& text)
{
    setToolTip(plainToolTip(text));
    setAccessibleDescription(text);
    return *this;
}

Button& Button::setAccessibilityLabel(const QString& text)
{
    setAccessibleName(text);
    return *this;
}

Button& Button::setHighlightShape(const Shape& shape)
{
    m_highlightShape = shape;
    // The focus ring is attached again so that it follows the new shape.
    FocusRing::attach(this, shape, focusRingOutset);
    update();
    return *this;
}

void Button::applyLook()
{
    layout()->setContentsMargins(bezelMargins(m_style, m_size));
    // The label inherits the foreground of its look; plain buttons leave it to their container.
    // A disabled button dims it.
    const bool enabled = isEnabled();
    switch (m_style) {
    case Style::BorderedProminent:
        ShapeStyle::setForeground(m_label, enabled ? Color::white() : Color::white().opacity(0.75));
        break;
    case Style::Link: ShapeStyle::setForeground(m_label, enabled ? Color::link() : Color::link().opacity(0.35)); break;
    case Style::Automatic: {
        const Color color = m_tint.value_or(Color::primary());
        ShapeStyle::setForeground(m_label, enabled ? color : color.opacity(0.3));
        break;
    }
    case Style::Plain:
        // On the button, so that the label's own foreground stays and a level of it dims.
        ShapeStyle::setForeground(this, enabled ? ShapeStyle::primary() : ShapeStyle::tertiary());
        break;
    }
    // The bezel margins may have changed with the size, so the layout is asked to recompute.
    updateGeometry();
    update();
}

QSize Button::sizeHint() const
{
    QSize size = m_label->sizeHint().expandedTo(m_label->minimumSizeHint());
    const QMargins margins = bezelMargins(m_style, m_size);
    size += QSize(margins.left() + margins.right(), margins.top() + margins.bottom());
    // Bezelled buttons keep a minimum height per size: 18 small, 22 regular, 30 large. E.g. a
    // regular button with a 14-pixel label is 14 + 8 = 22 tall.
    if (m_style == Style::Automatic || m_style == Style::BorderedProminent)
        size.setHeight(std::max(size.height(), m_size == ControlSize::Small   ? 18
                                               : m_size == ControlSize::Large ? 30
                                                                              : 22));
    return size;
}

void Button::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::EnabledChange)
        applyLook();
    QAbstractButton::changeEvent(event);
}

void Button::enterEvent(QEnterEvent* event)
{
    update();
    QAbstractButton::enterEvent(event);
}

void Button::leaveEvent(QEvent* event)
{
    update();
    QAbstractButton::leaveEvent(event);
}

void Button::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const bool hovered = isEnabled() && underMouse();
    const bool pressed = isEnabled() && isDown();
    switch (m_style) {
    case Style::Automatic: {
        QStyleOptionButton option;
        option.initFrom(this);
        if (pressed)
            option.state |= QStyle::State_Sunken;
        // The focus ring is drawn over the bezel by the button itself.
        option.state &= ~QStyle::State_HasFocus;
        style()->drawControl(QStyle::CE_PushButtonBevel, &option, &painter, this);
        break;
    }
    case Style::BorderedProminent: {
        QColor fill = m_tint.value_or(Color::blue()).resolved(this);
        // A disabled fill keeps 40% of its alpha; otherwise pressing darkens it and hovering
        // lightens it, and pressing takes precedence.
        if (!isEnabled())
            fill.setAlphaF(fill.alphaF() * 0.4f);
        else if (pressed)
            fill = fill.darker(118);
        else if (hovered)
            fill = fill.lighter(108);
        painter.fillPath(Shape::roundedRectangle(6).path(QRectF(rect())), fill);
        break;
    }
    case Style::Plain:
    case Style::Link:
        // A soft highlight under the label while the pointer is over it, a stronger one while
        // it is pressed.
        if (pressed || hovered)
            painter.fillPath(m_highlightShape.path(QRectF(rect())),
                             Color::primary().opacity(pressed ? 0.16 : 0.08).resolved(this));
        break;
    }
}
} // namespace ui
