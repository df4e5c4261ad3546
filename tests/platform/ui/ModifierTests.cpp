/*
 * Checks how chained ui::modify modifiers size and paint a widget, and how stacks and scroll views
 * lay out their children. Each test wraps a plain 20 by 10 widget, renders it offscreen with
 * render(), and samples pixels with isRed(). The order of the modifier calls is what most tests
 * vary. Padding placed before a background is painted over, while padding placed after it stays
 * transparent. The last two tests show real windows so that layouts settle, then read the
 * resulting sizes.
 */
#include "ui/Modifier.h"
#include "ui/ScrollView.h"
#include "ui/Stack.h"

#include <QImage>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace {

// A fixed 20 by 10 content with nothing drawn of its own.
QWidget* content()
{
    auto* w = new QWidget();
    w->setFixedSize(20, 10);
    return w;
}

QImage render(QWidget* widget)
{
    // adjustSize gives the widget its size hint first, so the image matches the size the modifiers
    // ask for. With 5 of padding on every side, 20 by 10 becomes 30 by 20.
    widget->adjustSize();
    QImage image(widget->size(), QImage::Format_ARGB32);
    // Starting from transparent means any pixel nothing paints has alpha 0, so isRed rejects it.
    image.fill(Qt::transparent);
    // DrawChildren without DrawWindowBackground keeps the palette background out, so only what the
    // modifiers paint shows up.
    widget->render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    return image;
}

bool isRed(const QImage& image, int x, int y)
{
    const QColor c = image.pixelColor(x, y);
    // Full alpha is required, but the colour bounds are loose so that slightly blended edge pixels
    // still count.
    return c.alpha() == 255 && c.red() > 200 && c.green() < 80;
}

} // namespace

TEST(Modifiers, PaddingBeforeABackgroundIsFilled)
{
    std::unique_ptr<QWidget> view(ui::modify(content()).padding(ui::edges::all, 5).background(ui::Color::red()));
    const QImage image = render(view.get());
    ASSERT_EQ(image.size(), QSize(30, 20));
    // (1,1) lies in the 5-pixel padding band, so it is red only because the background covers the
    // padding.
    EXPECT_TRUE(isRed(image, 1, 1));
    EXPECT_TRUE(isRed(image, 15, 10));
}

TEST(Modifiers, PaddingAfterABackgroundStaysOutsideIt)
{
    std::unique_ptr<QWidget> view(ui::modify(content()).background(ui::Color::red()).padding(ui::edges::all, 5));
    const QImage image = render(view.get());
    ASSERT_EQ(image.size(), QSize(30, 20));
    // Here the background wraps only the content, so the padding corner is left unpainted.
    EXPECT_FALSE(isRed(image, 1, 1));
    EXPECT_TRUE(isRed(image, 15, 10));
}

TEST(Modifiers, PaddingsPerEdgeAddUp)
{
    std::unique_ptr<QWidget> view(ui::modify(content())
                                      .padding(ui::edges::horizontal, 14)
                                      .padding(ui::edges::vertical, 11)
                                      .padding(ui::Edge::Top, 8));
    // horizontal adds 14 on both the left and right (20 + 28 = 48), vertical adds 11 above and
    // below (10 + 22), and the extra Top edge stacks another 8, giving 48 by 40.
    EXPECT_EQ(render(view.get()).size(), QSize(20 + 28, 10 + 22 + 8));
}

TEST(Modifiers, BackgroundAfterAFrameFillsTheFrame)
{
    std::unique_ptr<QWidget> framed(ui::modify(content()).frame(40, 30).background(ui::Color::red()));
    QImage image = render(framed.get());
    ASSERT_EQ(image.size(), QSize(40, 30));
    EXPECT_TRUE(isRed(image, 1, 1));

    // With the background applied before the frame, only the content's own 20 by 10 area is red.
    // The centre (20,15) is red while the frame's corner is not.
    std::unique_ptr<QWidget> inner(ui::modify(content()).background(ui::Color::red()).frame(40, 30));
    image = render(inner.get());
    ASSERT_EQ(image.size(), QSize(40, 30));
    EXPECT_FALSE(isRed(image, 1, 1));
    EXPECT_TRUE(isRed(image, 20, 15));
}

TEST(Modifiers, ClipShapeCutsTheBackgroundToACapsule)
{
    std::unique_ptr<QWidget> chip(
        ui::modify(content()).padding(ui::edges::all, 5).background(ui::Color::red()).clipShape(ui::Shape::capsule()));
    const QImage image = render(chip.get());
    // The capsule's rounded ends cut away the corner pixel, while the centre stays filled.
    EXPECT_FALSE(isRed(image, 0, 0));
    EXPECT_TRUE(isRed(image, 15, 10));
}

TEST(Modifiers, InsideBorderLiesOnTheEdge)
{
    std::unique_ptr<QWidget> view(ui::modify(content()).border(ui::Color::red(), 1, ui::Shape::rectangle()));
    const QImage image = render(view.get());
    // A 1-pixel border drawn inside the edge lands on columns 0 and 19 of the 20-wide content, and
    // the middle of the content stays clear.
    EXPECT_TRUE(isRed(image, 0, 5));
    EXPECT_TRUE(isRed(image, 19, 5));
    EXPECT_FALSE(isRed(image, 10, 5));
}

TEST(Stacks, DividerSpansACentredStack)
{
    QWidget window;
    auto* stack = ui::Stack::vertical(Qt::AlignHCenter, 0, &window);
    stack->add(content());
    ui::Divider* divider = stack->addDivider();
    stack->setFixedWidth(200);
    stack->adjustSize();
    window.resize(200, 100);
    window.show();
    // The stack centres its items horizontally, yet the divider must still stretch across the
    // stack's full fixed width of 200 rather than the 20-pixel content.
    EXPECT_EQ(divider->width(), 200);
}

TEST(ScrollViews, VerticalListGrowsWithItsContentUpToItsMaximumHeight)
{
    for (const int rows : {2, 50}) {
        QWidget window;
        auto* layout = new QVBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        // SetFixedSize makes the window take exactly the scroll view's size hint, so the window
        // height measures the list.
        layout->setSizeConstraint(QLayout::SetFixedSize);
        auto* list = ui::Stack::vertical(Qt::AlignHCenter, 0);
        for (int i = 0; i < rows; ++i)
            list->add(content());
        // frame(340, {}) fixes only the width, which leaves maxHeight(420) to bound the height.
        layout->addWidget(ui::modify(new ui::ScrollView(Qt::Vertical, true, list)).maxHeight(420).frame(340, {}));
        window.show();
        // Rows are 10 high with no spacing: 2 rows give 20, while 50 rows would give 500 and are
        // capped at 420.
        EXPECT_EQ(window.height(), std::min(rows * 10, 420)) << rows;
    }
}
