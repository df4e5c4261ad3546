/*
 * Builds the menu-bar panel: one localized headline text with 14 of padding on every side, in a
 * margin-free layout of fixed width 340.
 */
#include "MenuBarView.h"

#include "ui/Modifier.h"
#include "ui/Stack.h"
#include "ui/Text.h"

#include <QVBoxLayout>

MenuBarView::MenuBarView(QWidget* parent) : QWidget(parent)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* text = ui::Text::localized("Marlune");
    text->setTextStyle(ui::TextStyle::Headline);
    layout->addWidget(ui::modify(text).padding(ui::edges::all, 14));
    setFixedWidth(340);
}
