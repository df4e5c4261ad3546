/*
 * Checks that the shared appearance follows the application palette, and that named colours,
 * hierarchical shape styles and opacity resolve against it. The DarkPalette fixture saves the
 * palette in SetUp and restores it in TearDown, so a test can call goDark to swap in a dark window
 * colour without leaking it into later tests. Colours are compared with each named colour's light
 * or dark variant. Hierarchical styles are judged by their alpha relative to an inherited
 * foreground.
 */
#include "ui/Appearance.h"
#include "ui/Modifier.h"
#include "ui/ShapeView.h"
#include "ui/SymbolView.h"
#include "ui/Text.h"

#include <QApplication>
#include <QPalette>
#include <QSignalSpy>

#include <gtest/gtest.h>

namespace {

// Switches the application to a dark palette for one test and back.
class DarkPalette : public ::testing::Test {
protected:
    // Saved before each test so TearDown puts back the starting palette, even when a test fails
    // after goDark.
    void SetUp() override { m_saved = QApplication::palette(); }
    void TearDown() override { QApplication::setPalette(m_saved); }

    static void goDark()
    {
        // Starts from the current palette and changes only the window and window-text roles, the
        // two the tests below read.
        QPalette dark = QApplication::palette();
        dark.setColor(QPalette::Window, QColor(30, 30, 30));
        dark.setColor(QPalette::WindowText, Qt::white);
        QApplication::setPalette(dark);
        // Widgets receive the new palette through posted events.
        QCoreApplication::processEvents();
    }

private:
    QPalette m_saved;
};

} // namespace

TEST_F(DarkPalette, AppearanceFollowsThePaletteWindowColour)
{
    ui::Appearance& appearance = ui::Appearance::shared();
    // Precondition: the palette the run starts with must read as light, or the single change
    // counted below would never happen.
    ASSERT_FALSE(appearance.isDark());
    QSignalSpy changed(&appearance, &ui::Appearance::changed);
    goDark();
    EXPECT_TRUE(appearance.isDark());
    // goDark calls setPalette once, so one switch must give exactly one changed signal.
    EXPECT_EQ(changed.count(), 1);
}

TEST_F(DarkPalette, NamedColoursSwitchWhenThePaletteChanges)
{
    QWidget window;
    auto* column = new QWidget(&window);
    auto* red = new ui::Text(QStringLiteral("red"), column);
    red->setStyle(ui::Color::red());
    auto* secondary = new ui::Text(QStringLiteral("secondary"), column);
    secondary->setStyle(ui::ShapeStyle::secondary());
    auto* dot = new ui::ShapeView(ui::Shape::circle(), ui::Color::green(), column);
    window.show();

    EXPECT_EQ(red->color(), ui::Color::red().light());
    EXPECT_EQ(dot->fillColor(), ui::Color::green().light());
    const QColor lightSecondary = secondary->color();
    // The secondary style keeps the window-text RGB, black here, and only lowers alpha.
    EXPECT_EQ(lightSecondary.rgb(), QColor(Qt::black).rgb());

    goDark();
    EXPECT_EQ(red->color(), ui::Color::red().dark());
    EXPECT_EQ(dot->fillColor(), ui::Color::green().dark());
    EXPECT_EQ(secondary->color().rgb(), QColor(Qt::white).rgb());
    // The secondary level's dimming alpha is the same in both palettes, within 0.01.
    EXPECT_NEAR(secondary->color().alphaF(), lightSecondary.alphaF(), 0.01);
}

TEST(ShapeStyles, HierarchicalLevelsDimTheInheritedForeground)
{
    QWidget window;
    // Gives the row a blue foreground that its child texts inherit.
    QWidget* row = ui::modify(new QWidget(&window)).foreground(ui::Color::blue());
    row->setParent(&window);
    auto* plain = new ui::Text(QStringLiteral("a"), row);
    auto* secondary = new ui::Text(QStringLiteral("b"), row);
    secondary->setStyle(ui::ShapeStyle::secondary());
    auto* tertiary = new ui::SymbolView(QStringLiteral("tray"), 12, row);
    tertiary->setStyle(ui::ShapeStyle::tertiary());

    // A text with no style of its own takes the inherited foreground unchanged.
    EXPECT_EQ(plain->color(), ui::Color::blue().light());
    EXPECT_EQ(secondary->color().rgb(), ui::Color::blue().light().rgb());
    EXPECT_LT(secondary->color().alphaF(), 1.0);
    // Each level dims further: tertiary alpha is below secondary, which is below 1.
    EXPECT_LT(tertiary->color().alphaF(), secondary->color().alphaF());

    // Moving the subtree's foreground reaches texts that have no colour of their own.
    ui::ShapeStyle::setForeground(row, ui::Color::red());
    EXPECT_EQ(plain->color(), ui::Color::red().light());
}

TEST(ShapeStyles, OpacityMultipliesAlpha)
{
    const ui::Color faded = ui::Color::primary().opacity(0.5);
    // opacity(0.5) halves the light variant's alpha, so a fully opaque primary gives about 0.5.
    EXPECT_NEAR(faded.light().alphaF(), ui::Color::primary().light().alphaF() * 0.5, 0.01);
    // The clear colour is fully transparent.
    EXPECT_EQ(ui::Color::clear().light().alpha(), 0);
}
