#include "ui/MenuBarExtra.h"
#include "ui/Text.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEvent>

#include <gtest/gtest.h>

namespace {

// A menu-bar extra on a desktop with a status area, its panel holding a fixed-width content.
class StatusAreaExtra : public ::testing::Test {
protected:
    void SetUp() override { ui::MenuBarExtra::setStatusAreaAvailableForTesting(true); }
    void TearDown() override { ui::MenuBarExtra::setStatusAreaAvailableForTesting(std::nullopt); }

    ui::MenuBarExtra extra{[this](QWidget* host) {
                               ++built;
                               auto* content = new QWidget(host);
                               content->setFixedSize(340, 120);
                               return content;
                           },
                           [] { return ui::Image::system(QStringLiteral("bolt.fill")); }};
    int built = 0;

    void loseFocus()
    {
        QEvent deactivate(QEvent::WindowDeactivate);
        QCoreApplication::sendEvent(extra.panel(), &deactivate);
    }
};

} // namespace

TEST_F(StatusAreaExtra, PanelClosesWhenItLosesFocus)
{
    extra.install();
    EXPECT_TRUE(extra.usesStatusArea());
    EXPECT_FALSE(extra.isPanelOpen());
    extra.togglePanel();
    ASSERT_TRUE(extra.isPanelOpen());
    EXPECT_EQ(extra.panel()->size(), QSize(340, 120));
    QElapsedTimer sinceFocusLoss;
    sinceFocusLoss.start();
    loseFocus();
    EXPECT_FALSE(extra.isPanelOpen());
    // The click on the status item that took the focus away does not open it again at once.
    extra.togglePanel();
    if (sinceFocusLoss.elapsed() < 200) {
        EXPECT_FALSE(extra.isPanelOpen());
    }
    if (extra.isPanelOpen())
        extra.closePanel();
    extra.togglePanel();
    EXPECT_TRUE(extra.isPanelOpen());
    EXPECT_EQ(built, 1);
}

TEST(Text, OneLineTextIsCutNotWidened)
{
    QWidget window;
    auto* text = new ui::Text(QStringLiteral("A very long title that cannot fit in the row at all"), &window);
    const int natural = text->sizeHint().width();
    text->setLineLimit(1);
    EXPECT_LT(text->minimumSizeHint().width(), natural / 4);
    EXPECT_FALSE(text->wordWrap());
    EXPECT_EQ(text->textFormat(), Qt::PlainText);
    text->setText(QStringLiteral("<b>data</b>"));
    EXPECT_EQ(text->textFormat(), Qt::PlainText);
}
