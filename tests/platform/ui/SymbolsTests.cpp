/*
 * Tests the ui::Symbols table, which maps dotted symbol names to glyphs of a symbol font. Every
 * name the interface uses must resolve through lookup(). Any other name, including an empty one or
 * a different capitalisation, gets fallbackGlyph(). Each glyph of names(), plus the fallback, must
 * exist in the loaded font. pixmap() must paint the glyph in the colour it is given.
 */
#include "ui/Symbols.h"

#include <QRawFont>

#include <gtest/gtest.h>

namespace {

// Every symbol the interface draws by name.
const char* const applicationSymbols[] = {
    "bolt.fill",
    "tray",
    "tray.2.fill",
    "iphone.and.arrow.forward",
    "doc.on.doc",
    "bell.fill",
    "list.bullet.rectangle.fill",
    "square.grid.2x2.fill",
    "questionmark.circle.fill",
};

} // namespace

TEST(Symbols, KnowsEveryApplicationSymbol)
{
    for (const char* name : applicationSymbols)
        EXPECT_TRUE(ui::Symbols::lookup(QString::fromLatin1(name)).has_value()) << name;
}

TEST(Symbols, UnknownNamesDrawTheFallbackGlyph)
{
    // "Bolt.Fill" differs from a known name only in case, so it shows that lookup is
    // case-sensitive.
    for (const QString& name : {QStringLiteral("no.such.symbol"), QString(), QStringLiteral("Bolt.Fill")}) {
        EXPECT_FALSE(ui::Symbols::lookup(name).has_value()) << name.toStdString();
        EXPECT_EQ(ui::Symbols::glyph(name), ui::Symbols::fallbackGlyph()) << name.toStdString();
    }
    // This guards against glyph() returning the fallback for every name.
    EXPECT_NE(ui::Symbols::glyph(QStringLiteral("bolt.fill")), ui::Symbols::fallbackGlyph());
}

TEST(Symbols, EveryGlyphOfTheTableIsInTheFont)
{
    ASSERT_TRUE(ui::Symbols::isFontAvailable());
    const QRawFont raw = QRawFont::fromFont(ui::Symbols::font(13));
    ASSERT_TRUE(raw.isValid());
    // supportsCharacter checks the font's own character map, so a missing glyph fails here instead
    // of drawing as an empty box.
    EXPECT_TRUE(raw.supportsCharacter(ui::Symbols::fallbackGlyph()));
    for (const QString& name : ui::Symbols::names())
        EXPECT_TRUE(raw.supportsCharacter(ui::Symbols::glyph(name))) << name.toStdString();
}

TEST(Symbols, PixmapDrawsTheGlyphInTheColour)
{
    const QImage image = ui::Symbols::pixmap(QStringLiteral("bolt.fill"), 20, Qt::red).toImage();
    bool sawRed = false;
    // The scan stops at the first strongly red pixel, because antialiased edges alone would not
    // pass these thresholds.
    for (int y = 0; y < image.height() && !sawRed; ++y) {
        for (int x = 0; x < image.width() && !sawRed; ++x) {
            const QColor c = image.pixelColor(x, y);
            sawRed = c.alpha() > 200 && c.red() > 200 && c.green() < 50;
        }
    }
    EXPECT_TRUE(sawRed);
}
