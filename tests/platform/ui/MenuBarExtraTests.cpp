#include "ui/Button.h"
#include "ui/FocusRing.h"
#include "ui/MenuBarExtra.h"
#include "ui/Text.h"
#include "ui/View.h"

#include "support/Contrast.h"
#include "support/QtPrinters.h"

#include <QApplication>
#include <QCursor>
#include <QElapsedTimer>
#include <QEvent>
#include <QHBoxLayout>
#include <QScreen>
#include <QStyleHints>
#include <QSystemTrayIcon>
#include <QTest>
#include <QWindow>

#include <gtest/gtest.h>

namespace {

// A menu-bar extra on a desktop with a status area, its panel holding a fixed-width content
// that a test can grow and shrink. The desktop tells nothing of where the status item is, so
// the panel opens at the pointer, which sits in the screen's bottom right corner as on a
// desktop with its panel at the bottom.
class StatusAreaExtra : public ::testing::Test {
protected:
    void SetUp() override
    {
        ui::MenuBarExtra::setStatusAreaAvailableForTesting(true);
        m_savedInterval = QGuiApplication::styleHints()->mouseDoubleClickInterval();
        screen = QGuiApplication::primaryScreen()->availableGeometry();
        pointer = screen.bottomRight() - QPoint(10, 2);
        QCursor::setPos(pointer);
    }
    void TearDown() override
    {
        QGuiApplication::styleHints()->setMouseDoubleClickInterval(m_savedInterval);
        ui::MenuBarExtra::setStatusAreaAvailableForTesting(std::nullopt);
    }

    ui::MenuBarExtra extra{[this](QWidget* host) {
                               ++built;
                               content = new QWidget(host);
                               content->setAutoFillBackground(true);
                               QPalette palette = content->palette();
                               palette.setColor(QPalette::Window, Qt::white);
                               content->setPalette(palette);
                               content->setFixedSize(340, 120);
                               return content;
                           },
                           [] { return ui::Image::system(QStringLiteral("bolt.fill")); }};
    QWidget* content = nullptr;
    int built = 0;
    QRect screen;
    QPoint pointer;

    QSystemTrayIcon* statusItem() { return extra.findChild<QSystemTrayIcon*>(); }
    void click(QSystemTrayIcon::ActivationReason reason = QSystemTrayIcon::Trigger)
    {
        ASSERT_NE(statusItem(), nullptr);
        emit statusItem()->activated(reason);
    }
    // Another window takes the focus, as a click elsewhere gives it.
    void loseFocus()
    {
        elsewhere.show();
        elsewhere.activateWindow();
        EXPECT_TRUE(QTest::qWaitFor([&] { return QApplication::activeWindow() != extra.panel(); }));
    }
    // The window system tells the panel it lost the focus, whoever has it.
    void tellFocusLoss()
    {
        QEvent deactivate(QEvent::WindowDeactivate);
        QCoreApplication::sendEvent(extra.panel(), &deactivate);
    }
    bool closesSoon() const
    {
        return QTest::qWaitFor([&] { return !extra.isPanelOpen(); }, 1000);
    }
    QWidget elsewhere;
    // The panel's frame once its size is `height` tall.
    QRect panelOnceItIs(int height)
    {
        const bool resized = QTest::qWaitFor([&] { return extra.panel()->height() == height; });
        EXPECT_TRUE(resized) << "the panel is " << extra.panel()->height() << " tall, not " << height;
        return extra.panel()->frameGeometry();
    }

private:
    int m_savedInterval = 0;
};

} // namespace

TEST_F(StatusAreaExtra, PanelClosesWhenItLosesFocus)
{
    extra.install();
    EXPECT_TRUE(extra.usesStatusArea());
    EXPECT_FALSE(extra.isPanelOpen());
    click();
    ASSERT_TRUE(extra.isPanelOpen());
    EXPECT_EQ(extra.panel()->size(), QSize(340, 120));
    ASSERT_TRUE(QTest::qWaitForWindowActive(extra.panel()));
    loseFocus();
    EXPECT_TRUE(closesSoon());
    QElapsedTimer sinceFocusLoss;
    sinceFocusLoss.start();
    // The click on the status item that took the focus away does not open it again at once.
    QGuiApplication::styleHints()->setMouseDoubleClickInterval(0);
    click();
    if (sinceFocusLoss.elapsed() < 200) {
        EXPECT_FALSE(extra.isPanelOpen());
    }
    if (extra.isPanelOpen())
        extra.closePanel();
    click();
    EXPECT_TRUE(extra.isPanelOpen());
    EXPECT_EQ(built, 1);
}

// The focus of the panel's last opening reaches the toolkit late, after a click opened it again:
// the panel is told it lost the focus before its new window took it, or loses the focus it took
// and gets it back at once. It stays open either way, and closes once it loses the focus for good.
TEST_F(StatusAreaExtra, ALateFocusLossLeavesTheReopenedPanelOpen)
{
    extra.install();
    click();
    ASSERT_TRUE(QTest::qWaitForWindowActive(extra.panel()));
    QTest::keyClick(extra.panel(), Qt::Key_Escape);
    ASSERT_FALSE(extra.isPanelOpen());
    // The hidden panel lets its window go.
    QCoreApplication::processEvents();
    QGuiApplication::styleHints()->setMouseDoubleClickInterval(0);
    click();
    ASSERT_TRUE(extra.isPanelOpen());
    ASSERT_FALSE(extra.panel()->windowHandle()->isActive()) << "the focus comes after the click";
    tellFocusLoss();
    EXPECT_TRUE(extra.isPanelOpen()) << "told before its window took the focus";
    ASSERT_TRUE(QTest::qWaitForWindowActive(extra.panel()));
    loseFocus();
    extra.panel()->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(extra.panel()));
    EXPECT_FALSE(closesSoon()) << "the focus came back at once";
    loseFocus();
    EXPECT_TRUE(closesSoon());
}

TEST_F(StatusAreaExtra, EscapeClosesThePanel)
{
    extra.install();
    extra.openPanel();
    ASSERT_TRUE(QTest::qWaitForWindowActive(extra.panel()));
    QTest::keyClick(extra.panel(), Qt::Key_Escape);
    EXPECT_FALSE(extra.isPanelOpen());
    // Closing took the focus with it, which is no click elsewhere: the next click opens it.
    QGuiApplication::styleHints()->setMouseDoubleClickInterval(0);
    click();
    EXPECT_TRUE(extra.isPanelOpen());
}

struct ClickCase {
    const char* name;
    std::vector<QSystemTrayIcon::ActivationReason> clicks;
    int doubleClickMs;
    bool isOpen;
};

void PrintTo(const ClickCase& c, std::ostream* out)
{
    *out << c.name;
}

class StatusItemClicks : public StatusAreaExtra, public ::testing::WithParamInterface<ClickCase> {};

TEST_P(StatusItemClicks, OpenOrClose)
{
    QGuiApplication::styleHints()->setMouseDoubleClickInterval(GetParam().doubleClickMs);
    extra.install();
    for (const auto reason : GetParam().clicks)
        click(reason);
    EXPECT_EQ(extra.isPanelOpen(), GetParam().isOpen);
}

using Reason = QSystemTrayIcon::ActivationReason;
INSTANTIATE_TEST_SUITE_P(
    MenuBarExtra, StatusItemClicks,
    ::testing::Values(ClickCase{"OneClickOpens", {Reason::Trigger}, 400, true},
                      ClickCase{"AnotherClickCloses", {Reason::Trigger, Reason::Trigger}, 0, false},
                      // The second press of a double click comes as a double click...
                      ClickCase{"DoubleClickLeavesItOpen", {Reason::Trigger, Reason::DoubleClick}, 400, true},
                      // ... or, from some status areas, as a second click at once.
                      ClickCase{"QuickSecondClickLeavesItOpen", {Reason::Trigger, Reason::Trigger}, 60000, true},
                      ClickCase{"DoubleClickOnTheOpenPanelLeavesItOpen",
                                {Reason::Trigger, Reason::Trigger, Reason::DoubleClick},
                                0,
                                true},
                      ClickCase{"ContextClickOpensNothing", {Reason::Context}, 400, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(StatusAreaExtra, PanelStaysAtThePointerWhileItsContentChanges)
{
    extra.install();
    click();
    ASSERT_TRUE(extra.isPanelOpen());
    const auto expectAtPointer = [&](const QRect& panel, const char* when) {
        EXPECT_TRUE(screen.contains(panel)) << when << ": the panel runs off the screen";
        // Above the pointer (the screen's bottom edge is nearest) and beside it.
        EXPECT_LE(panel.bottom(), pointer.y()) << when;
        EXPECT_GE(panel.bottom(), pointer.y() - 8) << when;
        EXPECT_GE(panel.right(), pointer.x() - 8) << when;
    };
    expectAtPointer(panelOnceItIs(120), "opened");

    content->setFixedSize(340, screen.height() - 40);
    expectAtPointer(panelOnceItIs(screen.height() - 40), "grown while open");
    content->setFixedSize(340, 200);
    expectAtPointer(panelOnceItIs(200), "shrunk while open");

    // New content while the panel is hidden: it opens at its new size, at the pointer.
    extra.closePanel();
    content->setFixedSize(340, 420);
    QCoreApplication::processEvents();
    click();
    ASSERT_TRUE(extra.isPanelOpen());
    EXPECT_NE(extra.panel()->pos(), QPoint(0, 0));
    expectAtPointer(panelOnceItIs(420), "opened after growing while hidden");
}

TEST_F(StatusAreaExtra, PanelHasAThinBorderAroundItsContent)
{
    extra.install();
    extra.openPanel();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(extra.panel()));
    const QImage image = extra.panel()->grab().toImage();
    ASSERT_EQ(image.size() / image.devicePixelRatio(), QSize(340, 120)) << "the border takes no room";
    const QColor inside = image.pixelColor(image.width() / 2, image.height() / 2);
    EXPECT_EQ(inside, QColor(Qt::white));
    for (const QPoint edge :
         {QPoint(image.width() / 2, 0), QPoint(0, image.height() / 2), QPoint(image.width() - 1, image.height() / 2),
          QPoint(image.width() / 2, image.height() - 1)})
        EXPECT_GE(testsupport::contrastRatio(image.pixelColor(edge), inside), 1.3) << edge.x() << "," << edge.y();
}

// A panel of two buttons, built again on `invalidate()` as the panel's content is when its lists
// arrive.
class TwoButtonsView : public ui::View {
public:
    using ui::View::View;

protected:
    QWidget* body() override
    {
        auto* row = new QWidget;
        auto* layout = new QHBoxLayout(row);
        for (const char* name : {"first", "second"}) {
            ui::Button* button = ui::Button::plainTitle(QString::fromLatin1(name));
            button->setObjectName(QString::fromLatin1(name));
            layout->addWidget(button);
        }
        return row;
    }
};

class PanelFocus : public ::testing::Test {
protected:
    void SetUp() override
    {
        ui::MenuBarExtra::setStatusAreaAvailableForTesting(true);
        m_savedInterval = QGuiApplication::styleHints()->mouseDoubleClickInterval();
        QGuiApplication::styleHints()->setMouseDoubleClickInterval(0);
    }
    void TearDown() override
    {
        QGuiApplication::styleHints()->setMouseDoubleClickInterval(m_savedInterval);
        ui::MenuBarExtra::setStatusAreaAvailableForTesting(std::nullopt);
    }

    ui::MenuBarExtra extra{[this](QWidget* host) { return view = new TwoButtonsView(host); },
                           [] { return ui::Image::system(QStringLiteral("bolt.fill")); }};
    TwoButtonsView* view = nullptr;

    // The click on the status item, as the status area reports it; with `opens`, until the
    // panel has come forward.
    void click(bool opens)
    {
        emit extra.findChild<QSystemTrayIcon*>()->activated(QSystemTrayIcon::Trigger);
        if (opens)
            EXPECT_TRUE(QTest::qWaitFor([&] { return QApplication::activeWindow() == extra.panel(); }));
        else
            EXPECT_FALSE(extra.isPanelOpen());
        // A closed panel lets its window go after the event.
        QCoreApplication::processEvents();
    }
    QList<ui::Button*> buttons() const { return extra.panel()->findChildren<ui::Button*>(); }
    bool anyRing() const
    {
        const QList<ui::Button*> all = buttons();
        return std::any_of(all.begin(), all.end(), [](const ui::Button* b) { return ui::FocusRing::of(b); });
    }
    // Builds the content again and waits for it.
    void rebuild()
    {
        const int before = view->buildCount();
        view->invalidate();
        EXPECT_TRUE(QTest::qWaitFor([&] { return view->buildCount() > before; }));
    }

private:
    int m_savedInterval = 0;
};

// Opened with the pointer, the panel keeps the focus itself and shows no ring, even when the
// content is built again; the first Tab goes to the first control and shows its ring, and a new
// build keeps it.
TEST_F(PanelFocus, RingOnlyOnceTheKeyboardMoves)
{
    extra.install();
    click(true);
    // The key the user last pressed closed the panel before.
    QTest::keyClick(extra.panel(), Qt::Key_Escape);
    ASSERT_FALSE(extra.isPanelOpen());
    QCoreApplication::processEvents();
    click(true);

    // The panel holds the focus itself: no control has it, so a key pressed now presses none.
    EXPECT_EQ(QApplication::focusWidget(), extra.panel()) << "opening focuses a control";
    EXPECT_FALSE(anyRing()) << "after opening";
    rebuild();
    EXPECT_EQ(QApplication::focusWidget(), extra.panel()) << "a new build focuses a control";
    EXPECT_FALSE(anyRing()) << "after a new build";
    int presses = 0;
    for (ui::Button* button : buttons())
        QObject::connect(button, &ui::Button::clicked, [&presses] { ++presses; });
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    EXPECT_EQ(presses, 0) << "a key right after opening pressed a button";

    // The first Tab goes to the first control, with its ring.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QWidget* tabbed = QApplication::focusWidget();
    ASSERT_NE(tabbed, nullptr);
    EXPECT_EQ(tabbed->objectName(), QStringLiteral("first"));
    ASSERT_NE(ui::FocusRing::of(tabbed), nullptr) << "after Tab";
    EXPECT_TRUE(ui::FocusRing::of(tabbed)->isVisible());
    rebuild();
    ASSERT_NE(QApplication::focusWidget(), nullptr);
    EXPECT_NE(ui::FocusRing::of(QApplication::focusWidget()), nullptr) << "after a new build while tabbing";

    // A click on the status item closes it; the next opens it without a ring again.
    click(false);
    click(true);
    rebuild();
    EXPECT_FALSE(anyRing()) << "opened again with the pointer";
}

struct PositionCase {
    const char* name;
    QSize size;
    QRect anchor;
    QRect screen;
    QRect available;
    QPoint position;
};

void PrintTo(const PositionCase& c, std::ostream* out)
{
    *out << c.name;
}

class PanelPosition : public ::testing::TestWithParam<PositionCase> {};

TEST_P(PanelPosition, BesideTheAnchorInsideTheScreen)
{
    const PositionCase& c = GetParam();
    EXPECT_EQ(ui::MenuBarExtra::panelPosition(c.size, c.anchor, c.screen, c.available), c.position);
    EXPECT_TRUE(c.available.contains(QRect(c.position, c.size)) || c.size.height() > c.available.height());
}

// A 1440 x 900 screen whose status area is a 24 point panel along one edge, the status item in
// it; the panel keeps a gap of 4 from the item.
INSTANTIATE_TEST_SUITE_P(
    MenuBarExtra, PanelPosition,
    ::testing::Values(
        // Above an item at the bottom right, pushed left to stay on the screen.
        PositionCase{"BottomRight", {340, 700}, {1417, 877, 22, 22}, {0, 0, 1440, 900}, {0, 0, 1440, 876}, {1100, 173}},
        PositionCase{"BottomCentre", {340, 300}, {700, 877, 22, 22}, {0, 0, 1440, 900}, {0, 0, 1440, 876}, {540, 573}},
        // Below an item at the top.
        PositionCase{"TopRight", {340, 700}, {1417, 1, 22, 22}, {0, 0, 1440, 900}, {0, 24, 1440, 876}, {1100, 27}},
        PositionCase{"TopLeft", {340, 300}, {10, 1, 22, 22}, {0, 0, 1440, 900}, {0, 24, 1440, 876}, {0, 27}},
        // Beside an item in a panel at the left or the right, from the item's top down.
        PositionCase{"Left", {340, 300}, {1, 400, 22, 22}, {0, 0, 1440, 900}, {24, 0, 1416, 900}, {27, 400}},
        PositionCase{
            "RightNearTheBottom", {340, 700}, {1417, 800, 22, 22}, {0, 0, 1440, 900}, {0, 0, 1416, 900}, {1073, 200}},
        // Too tall for the screen: the top stays on it.
        PositionCase{
            "TallerThanTheScreen", {340, 1000}, {1417, 877, 22, 22}, {0, 0, 1440, 900}, {0, 0, 1440, 876}, {1100, 0}},
        // On the second of two screens, in its coordinates.
        PositionCase{"SecondScreen",
                     {340, 700},
                     {2500, 1058, 22, 22},
                     {1440, 0, 1920, 1080},
                     {1440, 0, 1920, 1056},
                     {2340, 354}}),
    [](const auto& info) { return std::string(info.param.name); });

// Whatever colour the label asks for, the status item draws it so that it keeps 3:1 against a
// light and a dark panel alike.
TEST(StatusItemColor, ReadsOnLightAndDarkPanels)
{
    const std::pair<const char*, ui::Color> colours[] = {
        {"primary", ui::Color::primary()}, {"secondary", ui::Color::secondary()}, {"tertiary", ui::Color::tertiary()},
        {"red", ui::Color::red()},         {"green", ui::Color::green()},         {"blue", ui::Color::blue()},
        {"purple", ui::Color::purple()},   {"gray", ui::Color::gray()},           {"white", ui::Color::white()},
        {"black", ui::Color(Qt::black)},   {"yellow", ui::Color(Qt::yellow)},     {"clear", ui::Color::clear()},
    };
    for (const auto& [name, colour] : colours) {
        const QColor drawn = ui::MenuBarExtra::statusItemColor(colour);
        EXPECT_EQ(drawn.alpha(), 255) << name;
        for (const QColor panel : {QColor(0xF0, 0xF0, 0xF0), QColor(0x1F, 0x1F, 0x1F)})
            EXPECT_GE(testsupport::contrastRatio(drawn, panel), 3.0)
                << name << " " << drawn.name().toStdString() << " on " << panel.name().toStdString();
    }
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
