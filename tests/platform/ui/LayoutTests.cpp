/*
 * Checks how ui::Stack places its children: a fixed-width child and a divider in a centred column,
 * a scroll view in a frame of unbounded width, leading and trailing paddings under both layout
 * directions, one-line texts with line breaks, and children of lower layout priority giving way
 * first. The shown() helper puts a root in a window of a given width and lets it settle. span()
 * measures a child's horizontal extent in the root's coordinates.
 */
#include "ui/Modifier.h"
#include "ui/ScrollView.h"
#include "ui/Stack.h"
#include "ui/Text.h"

#include <QLineEdit>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

namespace {

// Shows `root` in a window `width` wide and lets its layout settle.
std::unique_ptr<QWidget> shown(QWidget* root, int width, Qt::LayoutDirection direction = Qt::LeftToRight)
{
    auto window = std::make_unique<QWidget>();
    window->setLayoutDirection(direction);
    root->setParent(window.get());
    // Setting the geometry before showing gives the window a height to resize to.
    root->setGeometry(0, 0, width, root->sizeHint().height());
    window->resize(width, root->height());
    window->show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    // Set again after exposure, since size hints can change once widgets are shown and polished.
    root->setGeometry(0, 0, width, root->sizeHint().height());
    QCoreApplication::processEvents();
    return window;
}

// A horizontal extent in the coordinates of `root`.
std::pair<int, int> span(const QWidget* widget, const QWidget* root)
{
    // The child's origin mapped into the root. The extent runs from its left edge to left + width,
    // one past the last pixel.
    const QPoint left = widget->mapTo(root, QPoint());
    return {left.x(), left.x() + widget->width()};
}

ui::Text* oneLine(const QString& text)
{
    auto* label = new ui::Text(text);
    label->setLineLimit(1);
    return label;
}

} // namespace

TEST(Layout, AFixedWidthChildKeepsTheStackAlignment)
{
    // A line edit's policy expands, but a fixed width leaves it nothing to grow into.
    auto* column = ui::Stack::vertical(Qt::AlignHCenter, 8);
    auto* field = new QLineEdit();
    // Centred in 340: (340 − 160) / 2 = 90, so the field spans 90 to 250.
    field->setFixedWidth(160);
    column->add(field);
    // A divider still spans the stack.
    ui::Divider* divider = column->addDivider();
    const auto window = shown(column, 340);
    EXPECT_EQ(span(field, column), std::make_pair(90, 250));
    // The divider ignores the centring and spans 0 to 340.
    EXPECT_EQ(span(divider, column), std::make_pair(0, 340));
}

TEST(Layout, AScrollViewInAMaximumWidthFrameSpansIt)
{
    // Rows whose texts are short still span the scroll view, which spans its frame.
    auto* list = ui::Stack::vertical(Qt::AlignHCenter, 0);
    QList<QWidget*> rows;
    for (const char* title : {"Order #1000", "Paid by card"}) {
        auto* row = ui::Stack::horizontal(Qt::AlignVCenter, 10);
        row->add(new ui::Text(QString::fromLatin1(title)));
        row->addSpacer(8);
        row->add(new ui::Text(QStringLiteral("1 min. ago")));
        // Each padded row is kept so its width can be compared with the viewport's.
        rows.append(list->add(ui::modify(row).padding(ui::edges::horizontal, 14)));
    }
    auto* scroll = new ui::ScrollView(Qt::Vertical, true, list);
    auto* column = ui::Stack::vertical(Qt::AlignHCenter, 0);
    // Without maxWidth(infinity) the scroll view would take its content's natural width. With it,
    // it spans 0 to 340 and its rows fill the viewport.
    column->add(ui::modify(scroll).maxWidth(ui::Modifier::infinity).maxHeight(420));
    const auto window = shown(column, 340);
    EXPECT_EQ(span(scroll, column), std::make_pair(0, 340));
    for (const QWidget* row : rows)
        EXPECT_EQ(row->width(), scroll->viewport()->width());
}

TEST(Layout, LeadingAndTrailingPaddingsFollowTheLayoutDirection)
{
    struct Case {
        Qt::LayoutDirection direction;
        std::pair<int, int> content;
    };
    // Left to right: leading 46 puts the 44-wide content at 46 to 90. Right to left: the trailing
    // 10 comes first, giving 10 to 54, and 54 + 46 = 100.
    for (const Case& c : {Case{Qt::LeftToRight, {46, 90}}, Case{Qt::RightToLeft, {10, 54}}}) {
        auto* content = new QWidget();
        content->setFixedSize(44, 10);
        auto* row = ui::Stack::horizontal(Qt::AlignVCenter, 0);
        row->add(ui::modify(content).padding(ui::Edge::Leading, 46).padding(ui::Edge::Trailing, 10));
        row->addSpacer(0);
        const auto window = shown(row, 100, c.direction);
        EXPECT_EQ(span(content, row), c.content)
            << (c.direction == Qt::RightToLeft ? "right to left" : "left to right");

        // Turning the direction round later moves the paddings too.
        window->setLayoutDirection(c.direction == Qt::RightToLeft ? Qt::LeftToRight : Qt::RightToLeft);
        QCoreApplication::processEvents();
        // Mirrored in the 100-wide row: 46 to 90 becomes 10 to 54, and the reverse.
        EXPECT_EQ(span(content, row), std::make_pair(100 - c.content.second, 100 - c.content.first));
    }
}

TEST(Layout, AOneLineTextIsMeasuredAsOneLine)
{
    struct Case {
        const char* name;
        QString text;
        QString shown; // as measured on one line
    };
    // CR LF counts as one break, and U+2028 and U+2029 count too. Each break is measured as a
    // single space.
    const QList<Case> cases{
        {"line feed", "Line one\nLine two", "Line one Line two"},
        {"carriage return and line feed", "Line one\r\nLine two", "Line one Line two"},
        {"line and paragraph separators", QString::fromUtf8("a\u2028b\u2029c"), "a b c"},
        {"empty", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<ui::Text> text(oneLine(c.text));
        const QFontMetrics metrics = text->fontMetrics();
        // Both hints are exactly one font line tall. The width may exceed the text's advance by at
        // most 2.
        EXPECT_EQ(text->sizeHint().height(), metrics.height());
        EXPECT_EQ(text->minimumSizeHint().height(), metrics.height());
        EXPECT_GE(text->sizeHint().width(), metrics.horizontalAdvance(c.shown));
        EXPECT_LE(text->sizeHint().width(), metrics.horizontalAdvance(c.shown) + 2);
    }
}

TEST(Layout, AChildOfLowerPriorityGivesWayFirst)
{
    // A title and a badge on one row: the badge is cut down to its ellipsis before the title
    // gives up anything; the fixed time is never cut.
    struct Case {
        int width;
        bool titleWhole;
        bool badgeWhole;
    };
    const QString title = QStringLiteral("Weather widget updated");
    const QString badge = QStringLiteral("A shared webhook with a name of fifty-one letters");
    // 1000 fits everything, at 300 only the badge is cut, and at 150 the title is cut as well.
    for (const Case& c : {Case{1000, true, true}, Case{300, true, false}, Case{150, false, false}}) {
        SCOPED_TRACE(c.width);
        auto* row = ui::Stack::horizontal(Qt::AlignVCenter, 4);
        ui::Text* titleText = row->add(oneLine(title));
        ui::Text* badgeText = oneLine(badge);
        // Priority −1 makes the badge shrink before the title does.
        row->add(ui::modify(badgeText).padding(ui::edges::horizontal, 4).layoutPriority(-1));
        row->addSpacer(8);
        auto* time = row->add(new ui::Text(QStringLiteral("12 min. ago")));
        // A fixed policy means the time is never squeezed; it must keep its hint and end inside
        // the row.
        time->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        const auto window = shown(row, c.width);
        EXPECT_EQ(titleText->width() >= titleText->sizeHint().width(), c.titleWhole);
        EXPECT_EQ(badgeText->width() >= badgeText->sizeHint().width(), c.badgeWhole);
        if (!c.titleWhole) {
            // Once the title shrinks, the badge is already down to its minimum width.
            EXPECT_EQ(badgeText->width(), badgeText->minimumSizeHint().width());
        }
        EXPECT_EQ(time->size(), time->sizeHint());
        EXPECT_LE(span(time, row).second, c.width);
    }
}
