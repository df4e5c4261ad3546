/*
 * Builds a sample screen from the toolkit's stacks, texts, symbols, shapes, buttons and modifiers,
 * shows it in a window 340 wide and saves a grab of it as a PNG. Only the window width and the
 * saving are asserted; the image is meant to be looked at. Two helpers build repeated pieces: a
 * capsule chip and a tinted square icon.
 */
#include "ui/Button.h"
#include "ui/Modifier.h"
#include "ui/ProgressIndicator.h"
#include "ui/RelativeTimeText.h"
#include "ui/ScrollView.h"
#include "ui/ShapeView.h"
#include "ui/Stack.h"
#include "ui/SymbolView.h"
#include "ui/Text.h"

#include <QDir>
#include <QLineEdit>
#include <QVBoxLayout>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// Icon and label in a row, then modifiers in order: padding of 10 across and 5 down, a background
// tinted with `color` at 15 % when selected or primary at 5 % otherwise, clipping to a capsule,
// and a capsule border at 30 % of `color` or clear.
QWidget* chip(const QString& label, const QString& icon, bool selected, const ui::Color& color)
{
    auto* row = ui::Stack::horizontal(Qt::AlignVCenter, 5);
    row->add(new ui::SymbolView(icon, 10));
    row->add(new ui::Text(label))->setSystemFont(11, ui::FontWeight::Medium);
    return ui::modify(row)
        .padding(ui::edges::horizontal, 10)
        .padding(ui::edges::vertical, 5)
        .background(selected ? color.opacity(0.15) : ui::Color::primary().opacity(0.05))
        .foreground(selected ? ui::ShapeStyle(color) : ui::ShapeStyle(ui::Color::secondary()))
        .clipShape(ui::Shape::capsule())
        .border(selected ? color.opacity(0.3) : ui::Color::clear(), 1, ui::Shape::capsule());
}

QWidget* typeIcon(const QString& symbol, const ui::Color& color)
{
    // The layered stack draws the 28 × 28 rounded rectangle, at 15 % of `color`, under a size-12
    // symbol in the full colour.
    auto* icon = ui::Stack::layered();
    icon->add(ui::modify(new ui::ShapeView(ui::Shape::roundedRectangle(7), color.opacity(0.15))).frame(28, 28));
    icon->add(new ui::SymbolView(symbol, 12))->setStyle(color);
    return icon;
}

} // namespace

// Renders a sample of the toolkit's pieces, for a look at the PNG.
TEST(Gallery, RendersTheToolkitPieces)
{
    // Everything stacks vertically, centred, 12 apart.
    auto* root = ui::Stack::vertical(Qt::AlignHCenter, 12);
    auto* header = ui::Stack::layered();
    // Same layering as typeIcon: a 72 × 72 circle at 10 % red behind a size-30 symbol.
    header->add(ui::modify(new ui::ShapeView(ui::Shape::circle(), ui::Color::red().opacity(0.1))).frame(72, 72));
    header->add(new ui::SymbolView(QStringLiteral("bolt.fill"), 30))->setStyle(ui::Color::red());
    root->add(header);
    root->add(ui::Text::localized("Connect with iPhone"))->setTextStyle(ui::TextStyle::Title3, ui::FontWeight::Bold);
    // Built through Text::styled rather than the plain constructor; its explicit line feeds give
    // the lines that setMultilineAlignment centres.
    auto* instructions = ui::Text::styled("Open Marlune on your iPhone,\ngo to Settings \u2192 **Connect Mac**\nand "
                                          "enter the displayed code.");
    instructions->setTextStyle(ui::TextStyle::Callout);
    instructions->setStyle(ui::ShapeStyle::secondary());
    instructions->setMultilineAlignment(Qt::AlignHCenter);
    root->add(instructions);

    auto* chips = ui::Stack::horizontal(Qt::AlignVCenter, 8);
    chips->add(chip(QStringLiteral("All"), QStringLiteral("tray.2.fill"), true, ui::Color::secondary()));
    chips->add(chip(QStringLiteral("Default"), QStringLiteral("bolt.fill"), false, ui::Color::red()));
    chips->add(chip(QStringLiteral("Shared"), QStringLiteral("star.fill"), true, ui::Color::blue()));
    auto* bar = ui::Stack::horizontal(Qt::AlignVCenter, 0);
    // The chips scroll sideways inside the bar. Their padding of 14 sits inside the scroll view,
    // so it scrolls with them.
    bar->add(new ui::ScrollView(Qt::Horizontal, false, ui::modify(chips).padding(ui::edges::horizontal, 14)));
    // The spacer takes the free width, which keeps the copy button at the trailing end.
    bar->addSpacer(0);
    // Sizing the symbol to the Caption style's point size matches it to caption text.
    auto* copy = new ui::SymbolView(QStringLiteral("doc.on.doc"), ui::Font::pointSize(ui::TextStyle::Caption));
    copy->setStyle(ui::ShapeStyle::secondary());
    bar->add(new ui::Button(ui::modify(copy).padding(ui::Edge::Trailing, 14), ui::Button::Style::Plain))
        ->setHelp(QStringLiteral("https://hooks.example/webhook/<abc>"));
    // maxWidth(infinity) lets the bar span the root's full width instead of its natural width.
    root->add(ui::modify(bar).padding(ui::edges::vertical, 8).maxWidth(ui::Modifier::infinity));
    root->addDivider();

    // Four sample rows, each a symbol and colour pair for its icon, a title with a badge, a
    // caption line and a relative time.
    for (const auto& [symbol, color] :
         {std::pair{"bell.fill", ui::Color::red()}, std::pair{"list.bullet.rectangle.fill", ui::Color::blue()},
          std::pair{"square.grid.2x2.fill", ui::Color::purple()},
          std::pair{"questionmark.circle.fill", ui::Color::gray()}}) {
        auto* row = ui::Stack::horizontal(Qt::AlignVCenter, 10);
        row->add(typeIcon(QString::fromLatin1(symbol), color));
        auto* column = ui::Stack::vertical(Qt::AlignLeft, 2);
        auto* titleRow = ui::Stack::horizontal(Qt::AlignVCenter, 4);
        auto* title = titleRow->add(new ui::Text(QStringLiteral("A rather long event title that gets cut")));
        title->setTextStyle(ui::TextStyle::Subheadline, ui::FontWeight::Medium);
        // A line limit of 1 lets the deliberately long title be cut within the row instead of
        // widening it.
        title->setLineLimit(1);
        auto* badge = new ui::Text(QStringLiteral("Shared"));
        badge->setSystemFont(8, ui::FontWeight::Bold);
        titleRow->add(ui::modify(badge)
                          .padding(ui::edges::horizontal, 4)
                          .padding(ui::edges::vertical, 1)
                          .background(ui::Color::blue().opacity(0.1))
                          .foreground(ui::Color::blue())
                          .clipShape(ui::Shape::capsule()));
        column->add(titleRow);
        // With a line limit of 1, Text keeps plain-text format, so the tags show literally.
        column->add(new ui::Text(QStringLiteral("<b>body</b> shown as plain text")))
            ->setTextStyle(ui::TextStyle::Caption)
            .setStyle(ui::ShapeStyle::secondary())
            .setLineLimit(1);
        row->add(column);
        row->addSpacer(8);
        // A time 125 seconds in the past, shown relative to now.
        row->add(new ui::RelativeTimeText(QDateTime::currentDateTimeUtc().addSecs(-125)))
            ->setTextStyle(ui::TextStyle::Caption2)
            .setStyle(ui::ShapeStyle::tertiary());
        root->add(ui::modify(row)
                      .padding(ui::edges::horizontal, 14)
                      .padding(ui::edges::vertical, 9)
                      .maxWidth(ui::Modifier::infinity));
    }
    root->addDivider();

    // A plain QLineEdit placed among toolkit pieces: 32-point bold monospaced font and a fixed
    // width of 160.
    auto* field = new QLineEdit();
    field->setPlaceholderText(QStringLiteral("123 456"));
    field->setFont(ui::Font::system(32, ui::FontWeight::Bold, ui::FontDesign::Monospaced));
    field->setAlignment(Qt::AlignCenter);
    field->setFixedWidth(160);
    root->add(field);
    auto* buttons = ui::Stack::horizontal(Qt::AlignVCenter, 12);
    buttons->add(ui::Button::localized("Cancel"));
    auto* connect = ui::Button::localized("Connect", ui::Button::Style::BorderedProminent);
    connect->setTint(ui::Color::red());
    buttons->add(connect);
    auto* busy = ui::Stack::layered();
    // The invisible text, with opacity 0 and a frame 72 wide, gives the busy button a label's
    // width while only the progress indicator shows on top.
    busy->add(ui::modify(ui::Text::localized("Connect")).frame(72, std::nullopt).opacity(0));
    busy->add(new ui::ProgressIndicator());
    buttons->add(new ui::Button(busy, ui::Button::Style::BorderedProminent))->setTint(ui::Color::red());
    root->add(buttons);
    auto* footer = ui::Stack::horizontal(Qt::AlignVCenter, 10);
    footer->add(ui::Button::localized("Quit", ui::Button::Style::Plain))->label();
    footer->addSpacer();
    footer->add(ui::Button::plainTitle(QStringLiteral("Update 1.2"), ui::Button::Style::Link));
    root->add(ui::modify(footer)
                  .padding(ui::edges::horizontal, 14)
                  .padding(ui::edges::vertical, 9)
                  .maxWidth(ui::Modifier::infinity));

    QWidget window;
    // The top margin of 16 leaves room above the header. SetFixedSize makes the window take
    // exactly the root's size, which is why its width must come out as 340.
    auto* layout = new QVBoxLayout(&window);
    layout->setContentsMargins(0, 16, 0, 0);
    layout->addWidget(ui::modify(root).frame(340, std::nullopt));
    layout->setSizeConstraint(QLayout::SetFixedSize);
    window.show();
    // The window must be exposed before grab() can render it.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    EXPECT_EQ(window.width(), 340);
    const QString folder = QStringLiteral(MARLUNE_SCREENSHOT_DIR);
    // mkpath creates the screenshot folder if missing and succeeds if it already exists.
    ASSERT_TRUE(QDir().mkpath(folder));
    EXPECT_TRUE(window.grab().save(folder + QStringLiteral("/toolkit-gallery.png")));
}
