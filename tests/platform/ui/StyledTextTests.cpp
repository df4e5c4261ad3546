/*
 * Tests ui::styledTextHtml and ui::plainToolTip. styledTextHtml HTML-escapes the input, turns each
 * non-empty pair of ** into <b> tags, and turns newlines into <br>. An unpaired ** and an empty
 * **** are kept as written. plainToolTip escapes markup and wraps the text in a white-space:pre
 * paragraph, and empty input gives an empty string.
 */
#include "ui/Localized.h"

#include <gtest/gtest.h>

TEST(StyledText, BoldSpansAndEscapedSurroundings)
{
    struct Case {
        const char* text;
        const char* html;
    } cases[] = {
        {"go to **Connect Mac** now", "go to <b>Connect Mac</b> now"},
        {"a <i>x</i> & **b<c>** d", "a &lt;i&gt;x&lt;/i&gt; &amp; <b>b&lt;c&gt;</b> d"},
        {"one\ntwo", "one<br>two"},
        {"no markers", "no markers"},
        {"**only** and **two**", "<b>only</b> and <b>two</b>"},
        {"unpaired ** stays", "unpaired ** stays"},
        {"empty **** pair", "empty **** pair"},
        {"<script>**x**", "&lt;script&gt;<b>x</b>"},
        {"", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ui::styledTextHtml(QString::fromUtf8(c.text)).toStdString(), c.html) << c.text;
}

TEST(StyledText, PairingInstructionsKeepTheirThreeLines)
{
    const QString text = QString::fromUtf8(
        "Open Marlune on your iPhone,\ngo to Settings \u2192 **Connect Mac**\nand enter the displayed code.");
    // Each newline becomes <br>, which keeps the three lines apart, and the arrow character passes
    // through unescaped.
    EXPECT_EQ(ui::styledTextHtml(text),
              QString::fromUtf8("Open Marlune on your iPhone,<br>go to Settings \u2192 <b>Connect Mac</b><br>and enter "
                                "the displayed code."));
}

TEST(PlainToolTip, ShowsMarkupAsWritten)
{
    EXPECT_EQ(ui::plainToolTip(QStringLiteral("https://x/webhook/<b>")),
              QStringLiteral("<p style='white-space:pre'>https://x/webhook/&lt;b&gt;</p>"));
    // An empty tooltip stays empty rather than becoming an empty paragraph.
    EXPECT_TRUE(ui::plainToolTip(QString()).isEmpty());
}
