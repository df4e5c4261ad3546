/*
 * Tests update::StandardUserDriver, which shows one update::UpdateAlert at a time for each state
 * of an update check. The tests cover up to date, update found, error and checking.
 * UpdateFeedEnvironment supplies the app's name and version and finds the visible alert. The
 * shown() helper also asserts that the alert is the driver's current one, is non-modal, and
 * renders every label as plain text. UrlRecorder takes over the desktop URL handlers, so tests can
 * see which links a button opens without starting a browser. Feed-supplied text must show
 * literally, and only an http or https link with a host earns an open button.
 */
#include "platform/update/UpdateFeedEnvironment.h"

#include "update/StandardUserDriver.h"
#include "update/UpdateAlert.h"
#include "update/UpdaterError.h"

#include <QDesktopServices>
#include <QLabel>
#include <QPushButton>

#include <gtest/gtest.h>

using testsupport::UpdateFeedEnvironment;
using update::AppcastItem;
using update::UpdateAlert;

namespace {

// Takes the URLs the alerts ask the desktop to open, instead of a browser.
class UrlRecorder : public QObject {
    Q_OBJECT
public:
    UrlRecorder()
    {
        // setUrlHandler calls the method named by the string through Qt's meta-object system,
        // which is why open is a slot and the class needs Q_OBJECT.
        QDesktopServices::setUrlHandler(QStringLiteral("https"), this, "open");
        QDesktopServices::setUrlHandler(QStringLiteral("http"), this, "open");
        QDesktopServices::setUrlHandler(QStringLiteral("javascript"), this, "open");
        // javascript and file are captured too, so the test would notice if a button opened one of
        // those links.
        QDesktopServices::setUrlHandler(QStringLiteral("file"), this, "open");
    }
    ~UrlRecorder() override
    {
        // Handlers are removed in the destructor so that none of them points at a destroyed
        // recorder.
        for (const char* scheme : {"https", "http", "javascript", "file"})
            QDesktopServices::unsetUrlHandler(QString::fromLatin1(scheme));
    }
    QList<QUrl> opened;

public slots:
    void open(const QUrl& url) { opened.append(url); }
};

class StandardUserDriverTest : public testing::Test {
protected:
    UpdateAlert* shown()
    {
        UpdateAlert* alert = UpdateFeedEnvironment::visibleAlert();
        EXPECT_NE(alert, nullptr);
        if (alert) {
            EXPECT_EQ(alert, driver.currentAlert());
            EXPECT_FALSE(alert->isModal());
            EXPECT_EQ(alert->windowModality(), Qt::NonModal);
            // Plain text for every label keeps feed-supplied strings such as "<b>2.0</b>" from
            // being read as markup.
            for (QLabel* label : alert->findChildren<QLabel*>())
                EXPECT_EQ(label->textFormat(), Qt::PlainText) << label->objectName().toStdString();
        }
        return alert;
    }
    static QStringList buttons(UpdateAlert* alert)
    {
        QStringList names;
        // Buttons are identified by objectName, so renaming them in the driver breaks these
        // expectations.
        for (QPushButton* button : alert->findChildren<QPushButton*>())
            names.append(button->objectName());
        return names;
    }
    static AppcastItem release(const QString& display, const QString& link)
    {
        // The title and version are fixed. Only the display version and the link vary between
        // tests.
        return AppcastItem{QStringLiteral("Release"), QStringLiteral("101"), display, QUrl(link)};
    }

    UpdateFeedEnvironment env;
    update::StandardUserDriver driver;
};

TEST_F(StandardUserDriverTest, AlertTexts)
{
    driver.showUpToDate(QStringLiteral("1.0"));
    UpdateAlert* alert = shown();
    ASSERT_NE(alert, nullptr);
    EXPECT_EQ(alert->messageText(), "You're up to date!");
    EXPECT_EQ(alert->informativeText(), "Marlune 1.0 is currently the newest version available.");
    EXPECT_EQ(buttons(alert), QStringList{"okButton"});

    driver.showUpdateFound(release("1.1", "https://marlune.app/releases/1.1"), QStringLiteral("1.0"));
    alert = shown();
    ASSERT_NE(alert, nullptr);
    EXPECT_EQ(alert->messageText(), "A new version of Marlune is available!");
    EXPECT_EQ(alert->informativeText(),
              "Marlune 1.1 is now available—you have 1.0. Would you like to open its release page?");
    // A found release with a web link gets an open-release-page button next to "later", and its
    // text asks the question.
    EXPECT_EQ(buttons(alert), (QStringList{"openReleasePageButton", "laterButton"}));

    driver.showUpdaterError(update::UpdaterError::make(update::UpdaterError::NetworkFailure,
                                                       QStringLiteral("The update feed could not be loaded.")));
    alert = shown();
    ASSERT_NE(alert, nullptr);
    EXPECT_EQ(alert->messageText(), "Update Error!");
    EXPECT_EQ(alert->informativeText(), "The update feed could not be loaded.");

    // One alert at a time: each replaces the last.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    int visible = 0;
    for (QWidget* widget : QApplication::topLevelWidgets())
        visible += qobject_cast<UpdateAlert*>(widget) && widget->isVisible();
    EXPECT_EQ(visible, 1);
}

TEST_F(StandardUserDriverTest, TextsFromTheFeedStayPlain)
{
    // With an empty link there is no open button and no question, so the informative text ends
    // after the versions.
    driver.showUpdateFound(release("<b>2.0</b>", ""), QStringLiteral("1.0"));
    UpdateAlert* alert = shown();
    ASSERT_NE(alert, nullptr);
    auto* informative = alert->findChild<QLabel*>(QStringLiteral("informativeText"));
    ASSERT_NE(informative, nullptr);
    EXPECT_EQ(informative->text(), "Marlune <b>2.0</b> is now available—you have 1.0.");
}

TEST_F(StandardUserDriverTest, OpenReleasePageOpensTheWebLinkAndCloses)
{
    UrlRecorder recorder;
    driver.showUpdateFound(release("1.1", "https://marlune.app/releases/1.1"), QStringLiteral("1.0"));
    UpdateAlert* alert = shown();
    ASSERT_NE(alert, nullptr);
    alert->findChild<QPushButton*>(QStringLiteral("openReleasePageButton"))->click();
    EXPECT_EQ(recorder.opened, QList<QUrl>{QUrl("https://marlune.app/releases/1.1")});
    // After the click the alert has closed, so no update alert remains visible.
    EXPECT_EQ(UpdateFeedEnvironment::visibleAlert(), nullptr);
}

TEST_F(StandardUserDriverTest, OnlyWebLinksGetAnOpenButton)
{
    UrlRecorder recorder;
    for (const char* link : {"", "javascript:alert(1)", "file:///etc/passwd", "https://", "not a link"}) {
        driver.showUpdateFound(release("1.1", QString::fromLatin1(link)), QStringLiteral("1.0"));
        UpdateAlert* alert = shown();
        ASSERT_NE(alert, nullptr);
        EXPECT_EQ(buttons(alert), QStringList{"laterButton"}) << link;
        EXPECT_EQ(alert->informativeText(), "Marlune 1.1 is now available—you have 1.0.") << link;
    }
    // No link was opened by any of the alerts.
    EXPECT_TRUE(recorder.opened.isEmpty());
}

TEST_F(StandardUserDriverTest, CheckingAlertCancelsOnlyWhenTheUserClosesIt)
{
    int cancels = 0;
    driver.showCheckingForUpdates([&] { ++cancels; });
    UpdateAlert* alert = shown();
    ASSERT_NE(alert, nullptr);
    EXPECT_EQ(alert->messageText(), "Checking for updates…");
    EXPECT_EQ(buttons(alert), QStringList{"cancelButton"});
    // Replaced by a result: not a cancel.
    driver.showUpToDate(QStringLiteral("1.0"));
    EXPECT_EQ(cancels, 0);

    driver.showCheckingForUpdates([&] { ++cancels; });
    shown()->findChild<QPushButton*>(QStringLiteral("cancelButton"))->click();
    EXPECT_EQ(cancels, 1);
    EXPECT_EQ(UpdateFeedEnvironment::visibleAlert(), nullptr);

    driver.showCheckingForUpdates([&] { ++cancels; });
    // Closing the window counts as a cancel, just as the button does.
    shown()->close();
    EXPECT_EQ(cancels, 2);
}

} // namespace

#include "StandardUserDriverTests.moc"
