/*
 * Tests how views find objects through an environment attached to a window, when they rebuild
 * after observed changes, and how scenes open, size and close windows. Counter emits valueChanged
 * on every set. CounterView reads the counter from the environment in body(), registers an
 * observation, and returns a fresh button on each build that increments the counter when clicked.
 * The CounterWindow fixture attaches an environment holding a counter to its window before any
 * view exists, so lookups up the parent chain reach it.
 */
#include "ui/Button.h"
#include "ui/Environment.h"
#include "ui/Scenes.h"
#include "ui/Text.h"
#include "ui/View.h"

#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

// A stand-in for an observable state object.
class Counter : public QObject {
    Q_OBJECT
public:
    int value() const { return m_value; }
    // Emits even when the value is unchanged, so every set counts as a change.
    void setValue(int value)
    {
        m_value = value;
        emit valueChanged();
    }
signals:
    void valueChanged();

private:
    int m_value = 0;
};

// Draws the counter as a button that increments it: each click replaces the button it came from.
class CounterView : public ui::View {
public:
    using ui::View::View;
    // Points at the button from the latest build; each rebuild replaces it, so tests must read it
    // again after one.
    ui::Button* button = nullptr;

protected:
    QWidget* body() override
    {
        // Found by walking up from this view through its parents; with no environment, a
        // placeholder text is shown and nothing is observed.
        Counter* counter = ui::Environment::object<Counter>(this);
        if (!counter)
            return new ui::Text(QStringLiteral("none"));
        // Registers the signal that marks this view out of date.
        observe(counter, &Counter::valueChanged);
        button = ui::Button::plainTitle(QString::number(counter->value()));
        button->setObjectName(QStringLiteral("counterButton"));
        connect(button, &QAbstractButton::clicked, counter, [counter] { counter->setValue(counter->value() + 1); });
        return button;
    }
};

// A window whose environment holds a counter.
class CounterWindow : public ::testing::Test {
protected:
    CounterWindow()
    {
        // The object is set and the environment attached before any test creates a view under
        // window, so the first build finds the counter.
        environment.setObject(&counter);
        environment.attach(&window);
    }
    // Declared before environment and window, so it is destroyed after both.
    Counter counter;
    ui::Environment environment;
    QWidget window;
};

} // namespace

TEST_F(CounterWindow, ViewsFindTheObjectUpTheirParents)
{
    // Two levels down, so the lookup has to walk more than one parent.
    auto* inner = new QWidget(new QWidget(&window));

    EXPECT_EQ(ui::Environment::object<Counter>(inner), &counter);
    EXPECT_EQ(ui::Environment::of(inner), &environment);
    QWidget outside;
    // A widget with no attached ancestor finds nothing.
    EXPECT_EQ(ui::Environment::object<Counter>(&outside), nullptr);
}

TEST_F(CounterWindow, ViewRebuildsAfterTheEventThatChangedWhatItRead)
{
    auto* view = new CounterView(&window);
    window.show();
    ASSERT_NE(view->button, nullptr);
    // Showing the window builds the view exactly once.
    EXPECT_EQ(view->buildCount(), 1);

    QTest::mouseClick(view->button, Qt::LeftButton);
    EXPECT_EQ(counter.value(), 1);
    counter.setValue(5); // two changes in one turn of the loop: one rebuild
    // Waits up to 2000 ms for the deferred rebuild.
    QTRY_COMPARE_WITH_TIMEOUT(view->buildCount(), 2, 2000);
    QCoreApplication::processEvents();
    // After another flush the count is still 2, so the click and the set merged into one rebuild.
    EXPECT_EQ(view->buildCount(), 2);
    EXPECT_EQ(qobject_cast<ui::Text*>(view->button->label())->text(), QStringLiteral("5"));
}

TEST_F(CounterWindow, AHiddenViewWaitsUntilItIsShown)
{
    auto* view = new CounterView(&window);
    window.show();
    window.hide();
    for (int value = 1; value <= 3; ++value)
        counter.setValue(value);
    QCoreApplication::processEvents();
    // While hidden, three changes cause no build; the view is only marked out of date.
    EXPECT_EQ(view->buildCount(), 1);
    EXPECT_TRUE(view->isOutOfDate());

    // Shown again, it is up to date before it is on screen.
    window.show();
    EXPECT_EQ(view->buildCount(), 2);
    EXPECT_FALSE(view->isOutOfDate());
    EXPECT_EQ(qobject_cast<ui::Text*>(view->button->label())->text(), QStringLiteral("3"));

    // A change seen while shown, waiting when the window hides, also waits.
    counter.setValue(4);
    window.hide();
    QCoreApplication::processEvents();
    EXPECT_EQ(view->buildCount(), 2);
    EXPECT_TRUE(view->isOutOfDate());
}

TEST_F(CounterWindow, ABuildKeepsTheKeyboardFocusOnTheSameControl)
{
    auto* view = new CounterView(&window);
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    view->button->setFocus();
    QTest::keyClick(view->button, Qt::Key_Space);
    QTRY_COMPARE_WITH_TIMEOUT(view->buildCount(), 2, 2000);
    // view->button now names the rebuilt button, so focus has moved onto the new control.
    EXPECT_TRUE(view->button->hasFocus());
}

TEST(View, AppearsAndDisappearsWithItsWindow)
{
    QWidget window;
    auto* view = new CounterView(&window);
    QSignalSpy appeared(view, &ui::View::appeared);
    QSignalSpy disappeared(view, &ui::View::disappeared);
    window.show();
    window.hide();
    window.show();
    // Two shows and one hide give two appeared signals and one disappeared signal.
    EXPECT_EQ(appeared.count(), 2);
    EXPECT_EQ(disappeared.count(), 1);
}

TEST(Button, ShortcutDoesNothingWhileDisabled)
{
    QWidget window;
    auto* button = ui::Button::plainTitle(QStringLiteral("Connect"), ui::Button::Style::BorderedProminent, &window);
    button->setKeyboardShortcut(QKeySequence(Qt::CTRL | Qt::Key_Return));
    QSignalSpy clicked(button, &QAbstractButton::clicked);
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));

    button->setEnabled(false);
    QTest::keyClick(&window, Qt::Key_Return, Qt::ControlModifier);
    EXPECT_EQ(clicked.count(), 0);
    button->setEnabled(true);
    // Return without Control is not the shortcut, so nothing is clicked.
    QTest::keyClick(&window, Qt::Key_Return);
    EXPECT_EQ(clicked.count(), 0);
    QTest::keyClick(&window, Qt::Key_Return, Qt::ControlModifier);
    EXPECT_EQ(clicked.count(), 1);
}

TEST(WindowScene, OpeningTwiceBringsTheOneWindowForward)
{
    ui::Scenes scenes;
    int built = 0;
    ui::WindowScene& scene = scenes.window(QStringLiteral("Title"), QStringLiteral("one"), [&built](QWidget* host) {
        ++built;
        auto* content = new QWidget(host);
        content->setFixedSize(340, 200);
        return content;
    });
    // ContentSize overrides the 340x380 default, so the window takes the content's fixed 340x200.
    scene.windowResizability(ui::WindowScene::Resizability::ContentSize).defaultSize(QSize(340, 380));
    scenes.openWindow(QStringLiteral("one"));
    QPointer<ui::SceneWindow> first = scene.window();
    scenes.openWindow(QStringLiteral("one"));
    EXPECT_EQ(scene.window(), first.data());
    // The second open reuses the window and does not call the builder again.
    EXPECT_EQ(built, 1);
    // Sized by the content, not by the default size, and not resizable past it.
    EXPECT_EQ(first->size(), QSize(340, 200));
    EXPECT_EQ(first->maximumSize(), QSize(340, 200));

    first->close();
    // QPointer turns null once the closed window is deleted; the wait allows for deferred
    // deletion.
    QTRY_VERIFY(first.isNull());
    scenes.openWindow(QStringLiteral("one"));
    EXPECT_NE(scene.window(), nullptr);
    // After the window is gone, opening builds new content.
    EXPECT_EQ(built, 2);
    scenes.openWindow(QStringLiteral("unknown"));
}

// A view whose content is a fixed 340 by 250 box.
class FixedView : public ui::View {
public:
    using ui::View::View;

protected:
    QWidget* body() override
    {
        auto* box = new QWidget();
        box->setFixedSize(340, 250);
        return box;
    }
};

TEST(WindowScene, ContentSizedWindowKnowsTheSizeOfAViewBeforeItShows)
{
    ui::Scenes scenes;
    ui::WindowScene& scene =
        scenes.window(QStringLiteral("T"), QStringLiteral("v"), [](QWidget* host) { return new FixedView(host); });
    scene.windowResizability(ui::WindowScene::Resizability::ContentSize);
    scene.open();
    // The size is known straight after open, from the view body's fixed 340x250.
    EXPECT_EQ(scene.window()->size(), QSize(340, 250));
}

TEST(Environment, DismissClosesTheWindowOfTheView)
{
    ui::Scenes scenes;
    QPointer<QWidget> inner;
    ui::WindowScene& scene = scenes.window(QStringLiteral("T"), QStringLiteral("w"), [&inner](QWidget* host) {
        auto* content = new QWidget(host);
        inner = new QWidget(content);
        return content;
    });
    scene.open();
    ASSERT_TRUE(scene.window()->isVisible());
    // Called on a widget two levels inside the window's content, and closes that whole window.
    ui::Environment::dismiss(inner);
    QTRY_VERIFY(scene.window() == nullptr);
}

#include "EnvironmentTests.moc"
