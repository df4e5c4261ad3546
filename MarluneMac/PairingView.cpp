/*
 * Builds the pairing window's content: one centred, bold, localized title with 32 of padding on
 * every side, in a margin-free layout of fixed width 340.
 */
#include "PairingView.h"

#include "ui/Modifier.h"
#include "ui/Text.h"

#include <QVBoxLayout>

PairingView::PairingView(QWidget* parent) : QWidget(parent)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* text = ui::Text::localized("Connect with iPhone");
    text->setTextStyle(ui::TextStyle::Title3, ui::FontWeight::Bold);
    text->setAlignment(Qt::AlignCenter);
    layout->addWidget(ui::modify(text).padding(ui::edges::all, 32));
    setFixedWidth(340);
}
