/*
 * Turns a FilterChip value into a widget tree: `body` wraps the capsule from `chipLabel` in a
 * plain button, and `chipLabel` styles the symbol-and-text stack from `iconAndText`. `isSelected`
 * picks the accent colour or neutral colours for background, foreground and outline. The click
 * handler calls a copy of the chip's action.
 */
#include "views/FilterChip.h"

#include "ui/Button.h"
#include "ui/Modifier.h"
#include "ui/Stack.h"
#include "ui/SymbolView.h"
#include "ui/Text.h"

ui::Button* FilterChip::body() const
{
    auto* button = new ui::Button(chipLabel(), ui::Button::Style::Plain);
    button->setObjectName(QStringLiteral("filterChip"));
    button->setHighlightShape(ui::Shape::capsule());
    // The label and selection are also stored as dynamic properties on the button, so they can be
    // read back from the widget.
    button->setProperty("chipLabel", label);
    button->setProperty("isSelected", isSelected);
    // The lambda captures the action by copy, so the button keeps working after the FilterChip
    // value is gone. An empty action makes a click do nothing.
    QObject::connect(button, &QAbstractButton::clicked, button, [action = action] {
        if (action)
            action();
    });
    return button;
}

QWidget* FilterChip::chipLabel() const
{
    // Selected example: the background is `color` at 15%, the text is `color` and the outline is
    // `color` at 30%. Unselected: the background is primary at 5%, the text is secondary and the
    // outline is clear.
    return ui::modify(iconAndText())
        .padding(ui::edges::horizontal, 10)
        .padding(ui::edges::vertical, 5)
        .background(isSelected ? color.opacity(0.15) : ui::Color::primary().opacity(0.05))
        .foreground(isSelected ? color : ui::Color::secondary())
        .clipShape(ui::Shape::capsule())
        .border(isSelected ? color.opacity(0.3) : ui::Color::clear(), 1, ui::Shape::capsule());
}

QWidget* FilterChip::iconAndText() const
{
    auto* stack = ui::Stack::horizontal(Qt::AlignVCenter, 5);
    // The symbol font has a single weight; the size is the chip's.
    stack->add(new ui::SymbolView(iconName, 10));
    auto* text = new ui::Text(label);
    text->setSystemFont(11, ui::FontWeight::Medium);
    stack->add(text);
    return stack;
}
