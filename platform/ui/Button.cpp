#include "Button.h"

#include "Localized.h"
#include "ShapeStyle.h"
#include "Shape.h"
#include "Text.h"

#include <QDesktopServices>
#include <QHBoxLayout>
#include <QPainter>
#include <QShortcut>
#include <QStyleOptionButton>

namespace ui {

namespace {

QMargins bezelMargins(Button::Style style, Button::ControlSize size)
{
    if (style == Button::Style::Plain || style == Button::Style::Link)
        return {};
    switch (size) {
    case Button::ControlSize::Small: return {8, 2, 8, 2};
    case Button::ControlSize::Regular: return {12, 4, 12, 4};
    case Button::ControlSize::Large: return {16, 7, 16, 7};
    }
    return {};
}

} // namespace

Button::Button(QWidget* label, Style style, QWidget* parent) : QAbstractButton(parent), m_label(label), m_style(style)
{
    auto* layout = new QHBoxLayout(this);
    layout->setSpacing(0);
    layout->addWidget(label, 0, Qt::AlignCenter);
    label->setAttribute(Qt::WA_TransparentForMouseEvents);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    if (style == Style::Link)
        setCursor(Qt::PointingHandCursor);
    setFocusPolicy(style == Style::Plain || style == Style::Link ? Qt::NoFocus : Qt::TabFocus);
    applyLook();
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
        if (isEnabled() && isVisible())
            click();
    });
    return *this;
}

Button& Button::setHelp(const QString& text)
{
    setToolTip(plainToolTip(text));
    return *this;
}

void Button::applyLook()
{
    layout()->setContentsMargins(bezelMargins(m_style, m_size));
    // The label inherits the foreground of its look; plain buttons leave it to their container.
    switch (m_style) {
    case Style::BorderedProminent: ShapeStyle::setForeground(m_label, Color::white()); break;
    case Style::Link: ShapeStyle::setForeground(m_label, Color::link()); break;
    case Style::Automatic: ShapeStyle::setForeground(m_label, m_tint.value_or(Color::primary())); break;
    case Style::Plain: break;
    }
    updateGeometry();
    update();
}

QSize Button::sizeHint() const
{
    QSize size = m_label->sizeHint().expandedTo(m_label->minimumSizeHint());
    const QMargins margins = bezelMargins(m_style, m_size);
    size += QSize(margins.left() + margins.right(), margins.top() + margins.bottom());
    if (m_style == Style::Automatic || m_style == Style::BorderedProminent)
        size.setHeight(std::max(size.height(), m_size == ControlSize::Small   ? 18
                                               : m_size == ControlSize::Large ? 30
                                                                              : 22));
    return size;
}

void Button::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::EnabledChange)
        update();
    QAbstractButton::changeEvent(event);
}

void Button::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    switch (m_style) {
    case Style::Automatic: {
        QStyleOptionButton option;
        option.initFrom(this);
        if (isDown())
            option.state |= QStyle::State_Sunken;
        style()->drawControl(QStyle::CE_PushButtonBevel, &option, &painter, this);
        break;
    }
    case Style::BorderedProminent: {
        QColor fill = m_tint.value_or(Color::blue()).resolved(this);
        if (!isEnabled())
            fill.setAlphaF(fill.alphaF() * 0.4f);
        else if (isDown())
            fill = fill.darker(115);
        painter.fillPath(Shape::roundedRectangle(6).path(QRectF(rect())), fill);
        break;
    }
    case Style::Plain:
    case Style::Link: break;
    }
}

} // namespace ui
