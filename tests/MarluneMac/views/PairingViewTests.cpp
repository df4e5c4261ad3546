/*
 * Tests the pairing window, first through its static code sanitiser and then as a live window. The
 * sanitiser tests check what text is kept, how many characters it counts, and where the cursor
 * lands. The window tests host a real PairingView in a ui::WindowScene over a real AppState. Its
 * pairing call reaches a local HTTP server that answers the /pairMacDevice path with whatever
 * answer() last set. A held answer keeps the call running until releaseHeldAnswers(), so tests can
 * inspect the loading state. Tests drive the window with key clicks and read its state through the
 * view's accessors.
 */
#include "state/AppState.h"
#include "MenuBarViewFixture.h"
#include "views/PairingView.h"

#include "firebase/auth/Auth.h"
#include "firebase/firestore/Firestore.h"
#include "firebase/firestore/memory/MemoryBackend.h"
#include "support/AppStateFixture.h"
#include "support/QtPrinters.h"
#include "support/SignedInEnvironment.h"
#include "support/TextChecks.h"
#include "ui/Box.h"
#include "ui/Button.h"
#include "ui/FocusRing.h"
#include "ui/ProgressIndicator.h"
#include "ui/Text.h"
#include "ui/TextField.h"
#include "ui/WindowScene.h"

#include <QAccessible>
#include <QApplication>
#include <QDir>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QPointer>
#include <QScopeGuard>
#include <QTest>

#include <gtest/gtest.h>

using testsupport::hasLoneSurrogate;
using testsupport::LocalHttpServer;

// ---- The code sanitiser -------------------------------------------------------------------

TEST(PairingCodeSanitizer, KeepsTheFirstSixCharactersThatRepresentNumbers)
{
    struct Case {
        const char* name;
        QString typed;
        QString kept;
        int count; // characters in `kept`, as the Connect button counts them
    };
    const QList<Case> cases = {
        {"space of the placeholder", "123 456", "123456", 6},
        {"separators, cut after filtering", "12-34-56-78", "123456", 6},
        {"letters between digits", "12a3456789", "123456", 6},
        {"a seventh digit", "1234567", "123456", 6},
        {"Arabic-Indic digits, unchanged", QString::fromUtf8("١٢٣٤٥٦"), QString::fromUtf8("١٢٣٤٥٦"), 6},
        {"Devanagari, Thai and fullwidth digits", QString::fromUtf8("१๒３"), QString::fromUtf8("१๒３"), 3},
        {"vulgar fraction one half", QString::fromUtf8("½"), QString::fromUtf8("½"), 1},
        {"Roman numeral twelve", QString::fromUtf8("Ⅻ"), QString::fromUtf8("Ⅻ"), 1},
        {"circled numbers", QString::fromUtf8("①⑳"), QString::fromUtf8("①⑳"), 2},
        // Numbers by Unicode's numeric type, though not by Qt's number categories.
        {"CJK numerals", QString::fromUtf8("一二三"), QString::fromUtf8("一二三"), 3},
        {"letters and signs", QString::fromUtf8("abc +-.,/*#%é€"), "", 0},
        {"superscript and mathematical digits", QString::fromUtf8("²𝟙"), QString::fromUtf8("²𝟙"), 2},
        // Characters outside the basic plane next to scripts whose clusters Qt's own finder
        // used to split: the surrogate pairs stay whole and every digit counts once.
        {"mathematical digit before Devanagari", QString::fromUtf8("𝟙१"), QString::fromUtf8("𝟙१"), 2},
        {"mathematical digits among letters", QString::fromUtf8("x𝟙x𝟚x𝟛१"), QString::fromUtf8("𝟙𝟚𝟛१"), 4},
        {"Thai letter before a mathematical digit", QString::fromUtf8("ฉ𝟚"), QString::fromUtf8("𝟚"), 1},
        {"six digits outside the basic plane", QString::fromUtf8("𝟙𝟚𝟛𝟜𝟝𝟞𝟟"), QString::fromUtf8("𝟙𝟚𝟛𝟜𝟝𝟞"), 6},
        // A user-perceived character is kept or dropped whole, by its own first scalar.
        {"keycap digit", QString::fromUtf8("1\u20E32"), QString::fromUtf8("1\u20E32"), 2},
        {"keycap, mathematical digit and one half", QString::fromUtf8("1\u20E3𝟙½"), QString::fromUtf8("1\u20E3𝟙½"), 3},
        {"emoji keycap digit", QString::fromUtf8("1\uFE0F\u20E3"), QString::fromUtf8("1\uFE0F\u20E3"), 1},
        {"digit with a combining mark", QString::fromUtf8("1\u0301\u03232"), QString::fromUtf8("1\u0301\u03232"), 2},
        {"letter with a combining mark", QString::fromUtf8("e\u03011"), "1", 1},
        {"combining mark at the start", QString::fromUtf8("\u03011"), "1", 1},
        {"emoji with a skin tone", QString::fromUtf8("👍🏽1"), "1", 1},
        {"emoji joined into a family", QString::fromUtf8("👨\u200D👩\u200D👧2"), "2", 1},
        {"flag", QString::fromUtf8("🇩🇪3"), "3", 1},
        {"lone surrogates", QString(QChar(0xD835)) + "1" + QChar(0xDFD9) + "2" + QChar(0xD800), "12", 2},
        {"empty", "", "", 0},
    };
    // Each case must hold four rules: the kept text matches, characterCount gives the expected
    // user-perceived count, no lone surrogate is left, and sanitising again changes nothing. For
    // example, "𝟙𝟚𝟛𝟜𝟝𝟞𝟟" is fourteen UTF-16 units; the cut keeps six characters, which is twelve
    // units, and the count is 6.
    for (const Case& c : cases) {
        // Labels any failure in the loop with the case name, since every case shares the same
        // assertions.
        SCOPED_TRACE(c.name);
        const QString kept = PairingView::sanitizeCode(c.typed);
        EXPECT_EQ(kept, c.kept);
        EXPECT_EQ(PairingView::characterCount(kept), c.count);
        EXPECT_FALSE(hasLoneSurrogate(kept));
        // Cleaning is stable: the cleaned text stays as it is.
        EXPECT_EQ(PairingView::sanitizeCode(kept), kept);
    }
}

TEST(PairingCodeSanitizer, TheCursorStaysAfterWhatWasBeforeIt)
{
    // cursor is a UTF-16 offset into the typed text, and keptCursor is the offset into the kept
    // text. In "1a23" with cursor 2 the cursor sits after the dropped 'a', so only "1" stays
    // before it and the result is 1. In "𝟙x𝟚" with cursor 3, "𝟙" (two units) stays before the
    // cursor, so the result is 2.
    struct Case {
        QString text;
        int cursor;
        QString kept;
        int keptCursor;
    };
    const QList<Case> cases = {
        {"1293456", 3, "129345", 3},                               // typed between others: the last digit goes
        {"12-34-56", 8, "123456", 6},                              // pasted at the end
        {"1a23", 2, "123", 1},                                     // after a dropped letter
        {"123456789", 9, "123456", 6},                             // past the cut
        {QString::fromUtf8("𝟙x𝟚"), 3, QString::fromUtf8("𝟙𝟚"), 2}, // counted in the text's units
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        // The two-argument overload rewrites the cursor through its reference, so it gets a
        // mutable copy of the constant case value.
        int cursor = c.cursor;
        EXPECT_EQ(PairingView::sanitizeCode(c.text, cursor), c.kept);
        EXPECT_EQ(cursor, c.keptCursor);
    }
}

// ---- The window ---------------------------------------------------------------------------

namespace {

// The pairing window as the application declares it, over a real AppState whose pairing call
// goes to a local function next to a scripted account service. The function's answer can be
// held back to look at the window while the call runs.
class PairingViewTest : public testsupport::AppStateFixture {
protected:
    void SetUp() override
    {
        // Base setup runs first, and the cloud environment must start before its project id and
        // port are read below.
        AppStateFixture::SetUp();
        ASSERT_TRUE(m_cloud.start());
        firebase::firestore::Firestore::configure(*m_cloud.options().projectId, m_database);
        // Points the functions emulator variable at the local server's port, which is how
        // AppState's pairing call reaches this process.
        qputenv("FIREBASE_FUNCTIONS_EMULATOR_HOST", QStringLiteral("127.0.0.1:%1").arg(server().port()).toUtf8());
        // Any other path gets a 404 with an empty JSON object. The pairing path returns m_reply as
        // it stands when the request arrives, so an answer() call made later in a test still takes
        // effect.
        m_cloud.accounts().setFallback([this](const LocalHttpServer::Request& request) {
            if (!request.path.endsWith("/pairMacDevice"))
                return LocalHttpServer::Response{404, "{}", "application/json", {}, false, false};
            return m_reply;
        });
        // The default answer is a successful pairing, so tests that never reach the server need
        // not set one.
        answer(200, R"({"userId":"phone-user","token":"custom:phone-user"})");

        m_state = std::make_unique<AppState>();
        // The factory builds the view inside the scene's host widget. The AppState is placed in
        // the scene's environment before open() so the view has it when created.
        m_scene = std::make_unique<ui::WindowScene>(QStringLiteral("Connect with iPhone"), QStringLiteral("pairing"),
                                                    [](QWidget* host) { return new PairingView(host); });
        m_scene->environment().setObject(m_state.get());
        m_scene->windowStyle(ui::WindowScene::WindowStyle::HiddenTitleBar)
            .windowResizability(ui::WindowScene::Resizability::ContentSize)
            .defaultSize(QSize(340, 380));
        m_scene->open();
        // Key clicks only reach a window that is active, hence the wait.
        ASSERT_TRUE(QTest::qWaitForWindowActive(window()));
        m_view = qobject_cast<PairingView*>(window()->content());
        ASSERT_TRUE(m_view);
        ASSERT_TRUE(m_view->codeField());
    }
    void TearDown() override
    {
        // Held answers are released first, so no request is still parked when the scene and the
        // state are destroyed.
        server().releaseHeldAnswers();
        // The scene goes before the state it was given as a raw pointer, so the window never
        // outlives that object.
        m_scene.reset();
        m_state.reset();
        // Processing events, including deferred deletions, lets the closed window finish tearing
        // down before Firestore is reset.
        QTest::qWait(0);
        firebase::firestore::Firestore::reset();
        qunsetenv("FIREBASE_FUNCTIONS_EMULATOR_HOST");
        // Signing out touches the user defaults: before they go back to their real folder.
        if (firebase::auth::Auth* auth = firebase::auth::Auth::auth())
            auth->signOut();
        AppStateFixture::TearDown();
    }

    void answer(int status, const QByteArray& body, bool held = false)
    {
        // Starting from a default-constructed response means nothing from an earlier answer
        // carries over. With held set, the server keeps the answer back until
        // releaseHeldAnswers().
        m_reply = LocalHttpServer::Response();
        m_reply.status = status;
        m_reply.body = body;
        m_reply.held = held;
    }

    LocalHttpServer& server() { return m_cloud.server(); }
    ui::SceneWindow* window() const { return m_scene->window(); }
    QLineEdit* field() const { return m_view->codeField(); }
    // Keeps only pairing calls, leaving out the account-service traffic of the signed-in
    // environment. The server keeps every request for the whole test, so the list grows across
    // calls.
    QList<LocalHttpServer::Request> functionRequests()
    {
        QList<LocalHttpServer::Request> found;
        for (const auto& request : m_cloud.server().requests())
            if (request.path.endsWith("/pairMacDevice"))
                found.append(request);
        return found;
    }

    // The layer of the Connect title, hidden while a call runs.
    ui::Box* connectTitle() const
    {
        // Returns the Box whose content is a Text, or null if there is none. Tests expect its
        // opacity to be 0 while loading and 1 otherwise.
        for (auto* box : m_view->connectButton()->findChildren<ui::Box*>())
            if (qobject_cast<ui::Text*>(box->content()))
                return box;
        return nullptr;
    }
    ui::ProgressIndicator* spinner() const { return m_view->connectButton()->findChild<ui::ProgressIndicator*>(); }
    void type(const QString& text) { QTest::keyClicks(field(), text); }
    // Command-Return (Control-Return here) and Command-Escape, and the plain keys.
    void press(int key, Qt::KeyboardModifiers modifiers = Qt::ControlModifier)
    {
        // Falls back to the window when nothing has focus, so a shortcut still reaches the scene.
        QWidget* target = QApplication::focusWidget() ? QApplication::focusWidget() : window();
        QTest::keyClick(target, Qt::Key(key), modifiers);
    }
    // Presses Connect with a valid code and waits until the call is under way.
    void connectWith(const QString& code)
    {
        // setText goes through the sanitiser like typing does, and the Control-Return that follows
        // must start the call.
        field()->setText(code);
        press(Qt::Key_Return);
        ASSERT_TRUE(QTest::qWaitFor([&] { return m_view->isLoading(); }));
    }
    void waitForFunctionRequests(qsizetype count)
    {
        // The count is cumulative over the test, so a second call waits for 2. Ten seconds leaves
        // time for the HTTP round trip.
        ASSERT_TRUE(QTest::qWaitFor([&] { return functionRequests().size() >= count; }, 10000));
    }

    testsupport::SignedInEnvironment m_cloud;
    std::shared_ptr<firebase::firestore::MemoryBackend> m_database =
        std::make_shared<firebase::firestore::MemoryBackend>();
    // Read by the fallback handler on each pairing request.
    LocalHttpServer::Response m_reply;
    std::unique_ptr<AppState> m_state;
    std::unique_ptr<ui::WindowScene> m_scene;
    // Becomes null once the window closes and deletes the view, which is how tests detect closing.
    QPointer<PairingView> m_view;
};

} // namespace

TEST_F(PairingViewTest, StartsEmptyWithConnectDisabled)
{
    EXPECT_EQ(m_view->code(), "");
    EXPECT_FALSE(m_view->isLoading());
    EXPECT_EQ(m_view->errorMessage(), std::nullopt);
    EXPECT_EQ(field()->placeholderText(), "123 456");
    EXPECT_TRUE(field()->isEnabled());
    EXPECT_TRUE(m_view->cancelButton()->isEnabled());
    EXPECT_FALSE(m_view->connectButton()->isEnabled());
    EXPECT_FALSE(m_view->errorLine()->isVisibleTo(window()));
    // 340 comes from defaultSize in SetUp.
    EXPECT_EQ(window()->width(), 340);
}

TEST_F(PairingViewTest, TypingAndPastingLeaveOnlyTheCode)
{
    // The letter is dropped, and three characters leave Connect disabled.
    type("12a3");
    EXPECT_EQ(field()->text(), "123");
    EXPECT_EQ(m_view->code(), "123");
    EXPECT_FALSE(m_view->connectButton()->isEnabled());

    type("4567");
    EXPECT_EQ(m_view->code(), "123456");
    EXPECT_TRUE(m_view->connectButton()->isEnabled());

    // A digit typed between others pushes the last one out; the cursor stays after it.
    field()->setCursorPosition(2);
    type("9");
    EXPECT_EQ(m_view->code(), "129345");
    EXPECT_EQ(field()->cursorPosition(), 3);

    field()->clear();
    EXPECT_FALSE(m_view->connectButton()->isEnabled());
    // insert() goes through the same sanitiser that cleans typed text.
    field()->insert("123 456"); // as a paste does
    EXPECT_EQ(m_view->code(), "123456");
    EXPECT_TRUE(m_view->connectButton()->isEnabled());

    field()->clear();
    field()->insert(QString::fromUtf8("١٢٣٤٥٦"));
    EXPECT_EQ(m_view->code(), QString::fromUtf8("١٢٣٤٥٦"));
    EXPECT_TRUE(m_view->connectButton()->isEnabled());
}

TEST_F(PairingViewTest, OnlyTheModifiedShortcutsAct)
{
    type("12345");
    // With five characters Connect is disabled, so the shortcut must not start a call.
    press(Qt::Key_Return); // Connect is disabled below six characters
    type("6");
    // Plain Return, keypad Enter and plain Escape must all be ignored, since only the
    // Control-modified shortcuts act.
    press(Qt::Key_Return, Qt::NoModifier);
    press(Qt::Key_Enter, Qt::KeypadModifier);
    press(Qt::Key_Escape, Qt::NoModifier);
    // Gives any wrongly started call time to reach the server before checking that none did.
    QTest::qWait(50);
    EXPECT_FALSE(m_view->isLoading());
    EXPECT_TRUE(functionRequests().isEmpty());
    EXPECT_TRUE(window()->isVisible());

    // Command-Escape cancels: the window closes and nothing is paired.
    press(Qt::Key_Escape);
    // Cancelling destroys the scene's window, so its pointer becomes null.
    EXPECT_TRUE(QTest::qWaitFor([&] { return m_scene->window() == nullptr; }));
    EXPECT_TRUE(m_view.isNull());
    EXPECT_FALSE(m_state->isPaired());
}

TEST_F(PairingViewTest, WhileACallRunsOnlyTheSpinnerActsAndSuccessClosesTheWindow)
{
    // The success answer is held, so the loading state can be inspected before the window closes.
    answer(200, R"({"userId":"phone-user","token":"custom:phone-user"})", true);
    const QString code = QString::fromUtf8("١٢٣٤٥٦");
    connectWith(code);
    // Waiting for the request proves the call reached the server and is now held there.
    waitForFunctionRequests(1);

    EXPECT_FALSE(field()->isEnabled());
    EXPECT_FALSE(m_view->cancelButton()->isEnabled());
    EXPECT_FALSE(m_view->connectButton()->isEnabled());
    // Cancel looks disabled: its title is dimmed.
    auto* cancelTitle = m_view->cancelButton()->findChild<ui::Text*>();
    EXPECT_LT(cancelTitle->color().alphaF(), 0.5);
    EXPECT_EQ(connectTitle()->opacity(), 0.0);
    EXPECT_TRUE(spinner()->isVisibleTo(window()));
    // Recorded now and checked at the end, once the window is gone, that the button kept a real
    // width while showing the spinner.
    const int widthWhileLoading = m_view->connectButton()->width();
    // Neither shortcut acts, and the field takes no typing.
    press(Qt::Key_Return);
    press(Qt::Key_Escape);
    // The field is disabled, so this key click must leave the code unchanged.
    QTest::keyClicks(field(), "9");
    QTest::qWait(50);
    EXPECT_EQ(functionRequests().size(), 1);
    EXPECT_TRUE(window()->isVisible());
    EXPECT_EQ(m_view->code(), code);

    server().releaseHeldAnswers();
    // Success closes the window, so the scene's window pointer becomes null.
    EXPECT_TRUE(QTest::qWaitFor([&] { return m_scene->window() == nullptr; }, 10000));
    EXPECT_TRUE(m_state->isPaired());
    EXPECT_EQ(m_state->pairedUserId(), std::optional<QString>("phone-user"));
    // The code went out as typed, not turned into ASCII digits.
    EXPECT_EQ(functionRequests().value(0).body, QByteArray(R"({"code":")") + code.toUtf8() + QByteArray(R"("})"));
    EXPECT_GT(widthWhileLoading, 72);
}

TEST_F(PairingViewTest, AFailureShowsItsTextAndTheNextConnectClearsItFirst)
{
    // A 404 with an empty body must map to the invalid-code text.
    answer(404, "");
    connectWith("123456");
    ASSERT_TRUE(QTest::qWaitFor([&] { return !m_view->isLoading(); }, 10000));
    EXPECT_EQ(m_view->errorMessage(), std::optional<QString>("Invalid code. Please check your input."));
    EXPECT_TRUE(m_view->errorLine()->isVisibleTo(window()));
    EXPECT_EQ(m_view->errorLine()->text(), "Invalid code. Please check your input.");
    // A short text takes one line, and the window grows to hold it.
    QTest::qWait(0);
    EXPECT_LT(m_view->errorLine()->height(), 2 * m_view->errorLine()->fontMetrics().lineSpacing());
    // Equality with sizeHint shows the window resized to fit the error line.
    EXPECT_EQ(window()->size(), window()->sizeHint());
    EXPECT_EQ(m_view->errorLine()->color(), ui::Color::red().resolved(m_view->errorLine()));
    EXPECT_EQ(m_view->code(), "123456");
    EXPECT_TRUE(field()->isEnabled());
    EXPECT_TRUE(field()->hasFocus()); // back where the user was typing
    EXPECT_TRUE(m_view->connectButton()->isEnabled());
    EXPECT_EQ(connectTitle()->opacity(), 1.0);
    EXPECT_FALSE(spinner()->isVisibleTo(window()));
    EXPECT_TRUE(window()->isVisible());
    EXPECT_FALSE(m_state->isPaired());

    // Editing keeps the error line.
    field()->setText("12345");
    EXPECT_TRUE(m_view->errorMessage());

    // The 410 is held, so the test can see the old error cleared while the second call runs.
    answer(410, "", true);
    connectWith("654321");
    waitForFunctionRequests(2);
    EXPECT_EQ(m_view->errorMessage(), std::nullopt);
    EXPECT_FALSE(m_view->errorLine()->isVisibleTo(window()));
    server().releaseHeldAnswers();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !m_view->isLoading(); }, 10000));
    EXPECT_EQ(m_view->errorMessage(),
              std::optional<QString>("The code has expired. Please generate a new one on your iPhone."));
    EXPECT_EQ(m_view->code(), "654321");
}

TEST_F(PairingViewTest, ALongErrorIsPlainTextWrappedWithin260AndCentred)
{
    const QString message = QStringLiteral("<b>The pairing store</b> could not be reached, so nothing was paired; "
                                           "please try again in a few minutes.");
    // The server's own error text is shown. Its markup must stay literal because the line uses
    // plain text.
    answer(500, QJsonDocument(QJsonObject{{"error", message}}).toJson(QJsonDocument::Compact));
    connectWith("123456");
    ASSERT_TRUE(QTest::qWaitFor([&] { return m_view->errorMessage().has_value(); }, 10000));
    QTest::qWait(0);
    ui::Text* line = m_view->errorLine();
    EXPECT_EQ(line->text(), message);
    EXPECT_EQ(line->textFormat(), Qt::PlainText);
    EXPECT_TRUE(line->alignment() & Qt::AlignHCenter);
    // The line wraps within a fixed 260 width, so this long message takes at least two lines.
    EXPECT_EQ(line->width(), 260);
    EXPECT_GE(line->height(), 2 * line->fontMetrics().lineSpacing());
    // The window grows with the line and stays 340 wide.
    EXPECT_EQ(window()->width(), 340);
    EXPECT_EQ(window()->size(), window()->sizeHint());
    // The folder comes from a build-time macro; mkpath creates it if it is missing.
    const QString folder = QStringLiteral(MARLUNE_SCREENSHOT_DIR);
    ASSERT_TRUE(QDir().mkpath(folder));
    EXPECT_TRUE(window()->grab().save(folder + QStringLiteral("/pairing-long-error.png")));
}

TEST_F(PairingViewTest, TheFieldIsCentredInEveryState)
{
    const auto expectCentred = [this](const char* state) {
        QTest::qWait(0);
        // The centre is computed in window coordinates, and the tolerance of 1 allows for
        // odd-width rounding.
        const int centre = field()->mapTo(window(), QPoint()).x() + field()->width() / 2;
        EXPECT_NEAR(centre, window()->width() / 2, 1) << state;
        EXPECT_EQ(field()->width(), 160) << state;
    };
    expectCentred("empty");
    answer(404, "", true);
    // Connect runs with a held 404 so the waiting state can be measured before the failure
    // arrives.
    connectWith("123456");
    waitForFunctionRequests(1);
    expectCentred("waiting");
    server().releaseHeldAnswers();
    ASSERT_TRUE(QTest::qWaitFor([&] { return m_view->errorMessage().has_value(); }, 10000));
    expectCentred("failed");
}

TEST_F(PairingViewTest, TabWalksFieldCancelConnectAndEachShowsItsRing)
{
    type("123456");
    // Tab focus reason makes the field the starting point. Tabbing then goes to Cancel, to
    // Connect, and back to the field.
    field()->setFocus(Qt::TabFocusReason);
    const QList<QWidget*> order{m_view->cancelButton(), m_view->connectButton(), field()};
    for (QWidget* next : order) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        ASSERT_EQ(QApplication::focusWidget(), next) << next->objectName().toStdString();
        if (auto* button = qobject_cast<ui::Button*>(next)) {
            ui::FocusRing* ring = ui::FocusRing::of(button);
            ASSERT_NE(ring, nullptr);
            EXPECT_TRUE(ring->isVisible());
            const QRect placed(button->mapTo(window(), QPoint()), button->size());
            const QImage image = window()->grab().toImage();
            // Samples the window two pixels above the button's top centre, where the ring is drawn
            // outside the button's own rect. That pixel must match the resolved focus-ring colour.
            EXPECT_EQ(image.pixelColor(placed.center().x(), placed.top() - 2), ui::Color::focusRing().resolved(button));
        }
    }
    // What assistive technology reads.
    const QList<std::pair<QWidget*, QString>> names{
        {field(), "Pairing code"}, {m_view->cancelButton(), "Cancel"}, {m_view->connectButton(), "Connect"}};
    // Every control must expose the listed accessible name.
    for (const auto& [widget, name] : names)
        EXPECT_EQ(QAccessible::queryAccessibleInterface(widget)->text(QAccessible::Name), name);
}

TEST_F(PairingViewTest, ClosingTheWindowDoesNotStopTheCall)
{
    answer(200, R"({"userId":"phone-user","token":"custom:phone-user"})", true);
    connectWith("123456");
    waitForFunctionRequests(1);
    // Closing deletes the view while the held call is still pending.
    window()->close();
    ASSERT_TRUE(QTest::qWaitFor([&] { return m_view.isNull(); }));

    server().releaseHeldAnswers();
    // AppState completes the pairing after the answer is released, even though no window is left.
    EXPECT_TRUE(QTest::qWaitFor([&] { return m_state->isPaired(); }, 10000));
    EXPECT_EQ(m_state->pairedUserId(), std::optional<QString>("phone-user"));
}

// Every state of the window, light and dark, with keyboard focus on each control in turn; the
// field stays centred in each.
TEST_F(PairingViewTest, ScreenshotsOfEveryStateLightAndDark)
{
    const QString folder = QStringLiteral(MARLUNE_SCREENSHOT_DIR);
    ASSERT_TRUE(QDir().mkpath(folder));
    const QPalette light = QApplication::palette();
    // Restores the light palette however the test exits, including through a failing ASSERT.
    const auto restore = qScopeGuard([light] { QApplication::setPalette(light); });
    for (const bool dark : {false, true}) {
        if (dark) {
            // A fresh window in the dark palette.
            window()->close();
            ASSERT_TRUE(QTest::qWaitFor([&] { return m_scene->window() == nullptr; }));
            testsupport::useDarkPalette();
            m_scene->open();
            ASSERT_TRUE(QTest::qWaitForWindowActive(window()));
            m_view = qobject_cast<PairingView*>(window()->content());
            ASSERT_TRUE(m_view);
        }
        // Each shot checks centring and the 340 width, then saves a file named by state and
        // palette.
        const auto shot = [&](const char* name) {
            QTest::qWait(0);
            const int centre = field()->mapTo(window(), QPoint()).x() + field()->width() / 2;
            EXPECT_NEAR(centre, window()->width() / 2, 1) << name;
            EXPECT_EQ(window()->width(), 340) << name;
            const QString file = folder + "/pairing-" + name + (dark ? "-dark.png" : "-light.png");
            EXPECT_TRUE(window()->grab().save(file)) << name;
        };
        shot("empty");
        type("123456");
        shot("code");
        // Keyboard focus on each control in turn.
        field()->setFocus(Qt::TabFocusReason);
        shot("focus-field");
        // Plain Tab moves focus, because press() otherwise adds Control.
        press(Qt::Key_Tab, Qt::NoModifier);
        ASSERT_TRUE(m_view->cancelButton()->hasFocus());
        shot("focus-cancel");
        press(Qt::Key_Tab, Qt::NoModifier);
        ASSERT_TRUE(m_view->connectButton()->hasFocus());
        shot("focus-connect");

        answer(404, "", true);
        // Control-Return with focus on Connect starts the call with the code typed earlier.
        press(Qt::Key_Return);
        // Requests accumulate over both passes, so the dark pass waits for its second call.
        waitForFunctionRequests(dark ? 2 : 1);
        shot("waiting");
        server().releaseHeldAnswers();
        ASSERT_TRUE(QTest::qWaitFor([&] { return m_view->errorMessage().has_value(); }, 10000));
        // The error shot is taken only once the failure message is set.
        shot("error");
    }
}
