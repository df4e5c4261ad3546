/*
 * Tests reading the options property list and configuring the default app. fromPropertyList takes
 * only string values of top-level keys and rejects what is no property list. configure reads
 * GoogleService-Info.plist from the folder in MARLUNE_RESOURCES_DIR, or the file named by
 * MARLUNE_FIREBASE_OPTIONS, which wins when both are set. The fixture deletes the default app
 * before and after each test and clears both variables afterwards, so no test sees another's app
 * or environment.
 */
#include "firebase/app/App.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using firebase::App;
using firebase::FirebaseOptions;

namespace {

// Holds every key the parser reads as a string; the two boolean entries are no strings and must be
// skipped.
const QByteArray kFullOptions = R"(<?xml version="1.0" encoding="UTF-8"?>
<!DOCTYPE plist PUBLIC "-//Apple//DTD PLIST 1.0//EN" "http://www.apple.com/DTDs/PropertyList-1.0.dtd">
<plist version="1.0">
<dict>
	<key>CLIENT_ID</key>
	<string>123-abc.apps.example.com</string>
	<key>API_KEY</key>
	<string>AIzaTestKey</string>
	<key>GCM_SENDER_ID</key>
	<string>123456789</string>
	<key>PLIST_VERSION</key>
	<string>1</string>
	<key>BUNDLE_ID</key>
	<string>app.marlune.mac</string>
	<key>PROJECT_ID</key>
	<string>marlune-test</string>
	<key>STORAGE_BUCKET</key>
	<string>marlune-test.appspot.com</string>
	<key>IS_ADS_ENABLED</key>
	<false></false>
	<key>IS_GCM_ENABLED</key>
	<true/>
	<key>GOOGLE_APP_ID</key>
	<string>1:123456789:ios:abcdef</string>
</dict>
</plist>
)";

// Writes `content` to `name` in `dir` and returns its path.
QString writeFile(const QTemporaryDir& dir, const QString& name, const QByteArray& content)
{
    const QString path = QDir(dir.path()).filePath(name);
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    file.write(content);
    return path;
}

class AppConfigure : public ::testing::Test {
protected:
    void SetUp() override { App::deleteDefaultApp(); }
    void TearDown() override
    {
        App::deleteDefaultApp();
        qunsetenv("MARLUNE_FIREBASE_OPTIONS");
        qunsetenv("MARLUNE_RESOURCES_DIR");
    }
    // Each test gets its own temporary folder, which is removed with the fixture.
    QTemporaryDir m_dir;
};

} // namespace

TEST(FirebaseOptions, ReadsEveryKeyOfThePropertyList)
{
    const auto options = FirebaseOptions::fromPropertyList(kFullOptions);
    ASSERT_TRUE(options);
    EXPECT_EQ(options->apiKey, "AIzaTestKey");
    EXPECT_EQ(options->projectId, std::optional<QString>("marlune-test"));
    EXPECT_EQ(options->googleAppId, "1:123456789:ios:abcdef");
    EXPECT_EQ(options->gcmSenderId, "123456789");
    EXPECT_EQ(options->bundleId, "app.marlune.mac");
    EXPECT_EQ(options->storageBucket, "marlune-test.appspot.com");
}

TEST(FirebaseOptions, SkipsValuesThatAreNoStrings)
{
    // A nested dictionary holding a PROJECT_ID of its own and a number under API_KEY.
    const auto options = FirebaseOptions::fromPropertyList(R"(<plist><dict>
        <key>API_KEY</key><integer>42</integer>
        <key>NESTED</key><dict><key>PROJECT_ID</key><string>inner</string></dict>
        <key>LIST</key><array><string>a</string></array>
        <key>GOOGLE_APP_ID</key><string>1:2:ios:3</string>
    </dict></plist>)");
    ASSERT_TRUE(options);
    // A number under API_KEY leaves the key empty instead of failing the parse.
    EXPECT_EQ(options->apiKey, "");
    // PROJECT_ID appears only inside the nested dictionary, so the top level has none.
    EXPECT_FALSE(options->projectId.has_value());
    EXPECT_EQ(options->googleAppId, "1:2:ios:3");
}

TEST(FirebaseOptions, AnEmptyProjectIdIsPresent)
{
    const auto options =
        FirebaseOptions::fromPropertyList("<plist><dict><key>PROJECT_ID</key><string></string></dict></plist>");
    ASSERT_TRUE(options);
    // An empty string is kept as a present value, distinct from a missing one.
    EXPECT_EQ(options->projectId, std::optional<QString>(""));
}

TEST(FirebaseOptions, RejectsWhatIsNoPropertyList)
{
    // Covers empty data, JSON, a string element left unclosed, and a root element other than
    // plist.
    for (const QByteArray& data : {QByteArray(), QByteArray("{\"PROJECT_ID\":\"x\"}"),
                                   QByteArray("<plist><dict><key>PROJECT_ID</key><string>x</dict></plist>"),
                                   QByteArray("<html><dict></dict></html>")})
        EXPECT_FALSE(FirebaseOptions::fromPropertyList(data)) << data.constData();
}

TEST_F(AppConfigure, NoDefaultAppBeforeConfiguring)
{
    EXPECT_EQ(App::defaultApp(), nullptr);
}

TEST_F(AppConfigure, ReadsTheOptionsFileFromTheResourceFolder)
{
    writeFile(m_dir, "GoogleService-Info.plist", kFullOptions);
    qputenv("MARLUNE_RESOURCES_DIR", m_dir.path().toUtf8());
    ASSERT_TRUE(App::configure());
    ASSERT_NE(App::defaultApp(), nullptr);
    EXPECT_EQ(App::defaultApp()->options().projectId, std::optional<QString>("marlune-test"));
}

TEST_F(AppConfigure, TheEnvironmentNamesAnotherOptionsFile)
{
    writeFile(m_dir, "GoogleService-Info.plist", kFullOptions);
    qputenv("MARLUNE_RESOURCES_DIR", m_dir.path().toUtf8());
    const QString other =
        writeFile(m_dir, "other.plist", "<plist><dict><key>PROJECT_ID</key><string>other</string></dict></plist>");
    // The file named here wins over the one in the resource folder.
    qputenv("MARLUNE_FIREBASE_OPTIONS", other.toUtf8());
    ASSERT_TRUE(App::configure());
    EXPECT_EQ(App::defaultApp()->options().projectId, std::optional<QString>("other"));
}

TEST_F(AppConfigure, NoFileMeansNoDefaultApp)
{
    qputenv("MARLUNE_RESOURCES_DIR", m_dir.path().toUtf8());
    // With no options file, configure fails and sets no default app.
    EXPECT_FALSE(App::configure());
    EXPECT_EQ(App::defaultApp(), nullptr);
}

TEST_F(AppConfigure, AFileWithoutProjectIdGivesAnAppWithoutOne)
{
    qputenv("MARLUNE_FIREBASE_OPTIONS",
            writeFile(m_dir, "o.plist", "<plist><dict><key>API_KEY</key><string>k</string></dict></plist>").toUtf8());
    ASSERT_TRUE(App::configure());
    EXPECT_EQ(App::defaultApp()->options().apiKey, "k");
    // A file without PROJECT_ID still configures an app, just with no project id.
    EXPECT_FALSE(App::defaultApp()->options().projectId.has_value());
}
