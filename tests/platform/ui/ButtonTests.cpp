/*
 * Exercises the button styles for keyboard focus, hover and press feedback, disabled dimming and
 * accessible names. ButtonTest::show builds a fresh window for each case, with the tested button
 * padded above a second button named "other" in a vertical stack, and can apply a dark palette.
 * TearDown destroys that window and restores the palette captured when the fixture was built. The
 * kinds list pairs a name with a factory, so each test loops over the same five styles. grab and
 * around flush posted events before capturing pixels, and the state-sheet test writes light and
 * dark PNG contact sheets to the screenshot folder.
 */
#include "ui/Button.h"
#include "ui/FocusRing.h"
#include "ui/Modifier.h"
#include "ui/Stack.h"
#include "ui/SymbolView.h"
#include "ui/Text.h"

#include <QAccessible>
#include <QApplication>
#include <QDir>
#include <QPainter>
#include <QPalette>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

namespace {

// One button in a window of its own, light or dark.
class ButtonTest : public ::testing::Test {
protected:
    void TearDown() override
    {
        // The window and the button it owns go first; the palette is restored afterwards so the
        // next test starts from the original.
        window.reset();
        QApplication::setPalette(m_saved);
    }

    // The button passes into the new window; reassigning window destroys the previous case's
    // window and button, so pointers returned earlier must not be used.
    ui::Button* show(ui::Button* button, bool dark = false)
    {
        // Reset first so that a light case run after a dark one does not keep the dark palette.
        QApplication::setPalette(m_saved);
        if (dark) {
            // QPalette built from a button and a window colour derives the other roles; the text
            // roles are then forced to white.
            QPalette palette(QColor(55, 55, 55), QColor(30, 30, 30));
            palette.setColor(QPalette::WindowText, Qt::white);
            palette.setColor(QPalette::ButtonText, Qt::white);
            QApplication::setPalette(palette);
        }
        window = std::make_unique<QWidget>();
        auto* stack = ui::Stack::vertical(Qt::AlignHCenter, 0, window.get());
        stack->add(ui::modify(button).padding(ui::edges::all, 6));
        // The second button gives focus a place to start from and the pointer a place to move away
        // to.
        auto* other = stack->add(ui::Button::localized("Other"));
        other->setObjectName(QStringLiteral("other"));
        window->resize(stack->sizeHint());
        window->show();
        window->activateWindow();
        // Focus and tab checks need an active window; this is non-fatal, so the case still runs on
        // failure.
        EXPECT_TRUE(QTest::qWaitForWindowActive(window.get()));
        return button;
    }
    static QImage grab(QWidget* widget)
    {
        // Flushes pending updates so the image shows the latest state change.
        QCoreApplication::processEvents();
        return widget->grab().toImage();
    }
    // The button and what is drawn around it (its focus ring).
    QImage around(QWidget* button) const
    {
        QCoreApplication::processEvents();
        // The button's rectangle in window coordinates, widened by 5 pixels on each side to take
        // in the ring drawn 3 pixels outside it.
        const QRect placed(button->mapTo(window.get(), QPoint()), button->size());
        return window->grab(placed.adjusted(-5, -5, 5, 5)).toImage();
    }

    // A capsule of a symbol and a text with its own padding and a faint background; the highlight
    // shape is set to match the clip shape.
    static ui::Button* chip()
    {
        auto* row = ui::Stack::horizontal(Qt::AlignVCenter, 5);
        row->add(new ui::SymbolView(QStringLiteral("tray.2.fill"), 10));
        row->add(new ui::Text(QStringLiteral("All")));
        auto* button = new ui::Button(ui::modify(row)
                                          .padding(ui::edges::horizontal, 10)
                                          .padding(ui::edges::vertical, 5)
                                          .background(ui::Color::primary().opacity(0.05))
                                          .clipShape(ui::Shape::capsule()),
                                      ui::Button::Style::Plain);
        button->setHighlightShape(ui::Shape::capsule());
        return button;
    }
    static ui::Button* prominent()
    {
        ui::Button* button = ui::Button::localized("Connect", ui::Button::Style::BorderedProminent);
        button->setTint(ui::Color::red());
        return button;
    }

    struct Kind {
        const char* name;
        std::function<ui::Button*()> make;
    };
    // Factories rather than buttons, because show hands each new button to a window that the next
    // case destroys.
    const QList<Kind> kinds{
        {"default", [] { return ui::Button::localized("Cancel"); }},
        {"bordered prominent", [] { return prominent(); }},
        {"plain text", [] { return ui::Button::localized("Quit", ui::Button::Style::Plain); }},
        {"chip", [] { return chip(); }},
        {"link", [] { return ui::Button::link(QStringLiteral("marlune.app"), QUrl("https://marlune.app")); }},
    };

    std::unique_ptr<QWidget> window;

private:
    // Captured when the fixture is constructed, before any case changes the palette.
    QPalette m_saved = QApplication::palette();
};

} // namespace

TEST_F(ButtonTest, EveryStyleTakesTheKeyboardFocusAndShowsARing)
{
    for (const bool dark : {false, true}) {
        for (const Kind& kind : kinds) {
            SCOPED_TRACE(std::string(kind.name) + (dark ? ", dark" : ", light"));
            ui::Button* button = show(kind.make(), dark);
            EXPECT_TRUE(button->focusPolicy() & Qt::TabFocus);
            // Focus starts on the other button, so the tab below must move it onto the tested one.
            window->findChild<QWidget*>("other")->setFocus();
            const QImage unfocused = around(button);
            // Tab from the other button comes round to this one.
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            ASSERT_TRUE(button->hasFocus());
            ui::FocusRing* ring = ui::FocusRing::of(button);
            ASSERT_NE(ring, nullptr);
            EXPECT_TRUE(ring->isVisible());
            // Around the button, a little outside it, over everything in the window.
            const QRect placed(button->mapTo(window.get(), QPoint()), button->size());
            // The ring reaches 3 pixels past each edge: an 80x24 button at (10,6) gives a ring
            // rectangle at (7,3) of 86x30.
            EXPECT_EQ(ring->extent(), placed.adjusted(-3, -3, 3, 3));
            const QImage focused = around(button);
            EXPECT_NE(focused, unfocused);
            const QImage whole = window->grab().toImage();
            // Two pixels above the top edge, inside the 3-pixel margin, the window must show the
            // focus-ring colour resolved for this button.
            EXPECT_EQ(whole.pixelColor(placed.center().x(), placed.top() - 2), ui::Color::focusRing().resolved(button));
            QTest::keyClick(button, Qt::Key_Tab);
            // Tabbing away removes the ring itself, not just hides it.
            EXPECT_EQ(ui::FocusRing::of(button), nullptr);
        }
    }
}

TEST_F(ButtonTest, HoverAndPressShowOnEveryStyle)
{
    const QString folder = QStringLiteral(MARLUNE_SCREENSHOT_DIR);
    ASSERT_TRUE(QDir().mkpath(folder));
    for (const bool dark : {false, true}) {
        // Five 100-pixel columns (normal, hovered, pressed, focused, disabled) and one 34-pixel
        // row per kind, plus 6 pixels of margin.
        QImage sheet(QSize(5 * 100, int(kinds.size()) * 34 + 6), QImage::Format_ARGB32);
        sheet.fill(dark ? QColor(30, 30, 30) : QColor(239, 239, 239));
        QPainter painter(&sheet);
        int row = 0;
        for (const Kind& kind : kinds) {
            SCOPED_TRACE(std::string(kind.name) + (dark ? ", dark" : ", light"));
            ui::Button* button = show(kind.make(), dark);
            auto* other = window->findChild<QWidget*>("other");
            other->setFocus();
            // Through the window, as the pointer moves: widgets learn where it went.
            QTest::mouseMove(window->windowHandle(), other->mapTo(window.get(), other->rect().center()));
            // Waits until hover has cleared so the normal image carries no hover look.
            ASSERT_TRUE(QTest::qWaitFor([&] { return !button->isHovered(); }));
            const QImage normal = grab(button);
            QTest::mouseMove(window->windowHandle(), button->mapTo(window.get(), button->rect().center()));
            ASSERT_TRUE(QTest::qWaitFor([&] { return button->isHovered(); }));
            const QImage hovered = grab(button);
            // setDown shows the pressed look without sending a click.
            button->setDown(true);
            const QImage pressed = grab(button);
            button->setDown(false);
            EXPECT_NE(hovered, normal);
            EXPECT_NE(pressed, hovered);
            EXPECT_NE(pressed, normal);

            // The pointer leaves first so the focused image is not also hovered.
            QTest::mouseMove(window->windowHandle(), other->mapTo(window.get(), other->rect().center()));
            QTest::keyClick(other, Qt::Key_Tab);
            const QImage focused = around(button);
            button->clearFocus();
            button->setEnabled(false);
            const QImage disabled = around(button);
            int column = 0;
            for (const QImage& look : {normal, hovered, pressed})
                painter.drawImage(QPoint(10 + 100 * column++, 5 + 34 * row), look);
            for (const QImage& look : {focused, disabled})
                painter.drawImage(QPoint(5 + 100 * column++, 34 * row), look);
            ++row;
        }
        painter.end();
        EXPECT_TRUE(sheet.save(folder + (dark ? "/button-states-dark.png" : "/button-states-light.png")));
    }
}

TEST_F(ButtonTest, ADisabledButtonDimsItsLabel)
{
    for (const Kind& kind : kinds) {
        SCOPED_TRACE(kind.name);
        ui::Button* button = show(kind.make());
        // findChild searches recursively, so a label nested inside a stack is found too.
        auto* label = button->findChild<ui::Text*>();
        const QColor enabled = label->color();
        button->setEnabled(false);
        QCoreApplication::processEvents();
        // Disabled must cut alpha below 80% of the enabled value: an enabled alpha of 1.0 needs
        // less than 0.8.
        EXPECT_LT(label->color().alphaF(), enabled.alphaF() * 0.8);
        button->setEnabled(true);
        QCoreApplication::processEvents();
        // Re-enabling must restore the exact colour, not just a similar alpha.
        EXPECT_EQ(label->color(), enabled);
    }
}

TEST_F(ButtonTest, AssistiveTechnologyReadsPlainNames)
{
    struct Case {
        const char* name;
        std::function<ui::Button*()> make;
        QString accessibleName;
    };
    // Markup and an ampersand in a plain title stay literal, styled text is reduced to its words,
    // and a symbol-only button reads its accessibility label.
    const QList<Case> cases{
        {"fixed title", [] { return ui::Button::localized("Disconnect", ui::Button::Style::Plain); }, "Disconnect"},
        {"data with markup and an ampersand", [] { return ui::Button::plainTitle("<b>Tom</b> & Jerry"); },
         "<b>Tom</b> & Jerry"},
        {"symbol and text", [] { return chip(); }, "All"},
        {"styled text",
         [] { return new ui::Button(ui::Text::styled("Go to **Connect Mac**"), ui::Button::Style::Plain); },
         "Go to Connect Mac"},
        {"symbol named by what it does",
         [] {
             auto* button = new ui::Button(new ui::SymbolView(QStringLiteral("doc.on.doc")), ui::Button::Style::Plain);
             button->setAccessibilityLabel(QStringLiteral("Copy webhook URL"));
             return button;
         },
         "Copy webhook URL"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Owned by the unique_ptr, since these buttons are never placed in a window.
        std::unique_ptr<ui::Button> button(c.make());
        // Angle brackets in the help text check that it is passed on as text.
        button->setHelp(QStringLiteral("https://hooks.example/webhook/<abc>"));
        QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(button.get());
        ASSERT_NE(accessible, nullptr);
        EXPECT_EQ(accessible->role(), QAccessible::Button);
        EXPECT_EQ(accessible->text(QAccessible::Name), c.accessibleName);
        // The tooltip is described as its text, not as the markup that shows it.
        EXPECT_EQ(accessible->text(QAccessible::Description), QStringLiteral("https://hooks.example/webhook/<abc>"));
    }
}
