/*
 * Checks configureKit against a plist options file that each test writes to its own temporary
 * directory: a file with a project id gives a default App and a Firestore, one without a project
 * id gives only the App, and a missing file gives neither. SetUp points the environment at the
 * file, and TearDown clears both singletons and the variables so the next test starts with none.
 */
#include "firebase/app/App.h"
#include "firebase/firestore/Firestore.h"
#include "firebase/kit/FirebaseKit.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Points the kit at an options file of the test's own, and at an emulator address where
// nothing needs to answer: configuring connects to nothing.
class KitConfiguration : public ::testing::Test {
protected:
    void SetUp() override
    {
        qputenv("FIRESTORE_EMULATOR_HOST", "127.0.0.1:9");
        // Set even when no file is written, so NoOptionsFileGivesNothing sees a path to a missing
        // file.
        qputenv("MARLUNE_FIREBASE_OPTIONS", m_dir.filePath("GoogleService-Info.plist").toUtf8());
    }
    void TearDown() override
    {
        // Both singletons are cleared so that each test's configureKit starts from none.
        firebase::firestore::Firestore::reset();
        firebase::App::deleteDefaultApp();
        qunsetenv("FIRESTORE_EMULATOR_HOST");
        qunsetenv("MARLUNE_FIREBASE_OPTIONS");
    }
    void writeOptions(const QByteArray& dict)
    {
        QFile file(m_dir.filePath("GoogleService-Info.plist"));
        // In a void helper, a failed ASSERT returns only from writeOptions; the test then goes on
        // without a file.
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // Wraps the given key and value pairs in a plist dict.
        file.write(R"(<?xml version="1.0" encoding="UTF-8"?>
<!DOCTYPE plist PUBLIC "-//Apple//DTD PLIST 1.0//EN" "http://www.apple.com/DTDs/PropertyList-1.0.dtd">
<plist version="1.0"><dict>)" +
                   dict + "</dict></plist>\n");
    }
    QTemporaryDir m_dir;
};

TEST_F(KitConfiguration, AnOptionsFileGivesTheAppAndItsDatabase)
{
    writeOptions("<key>API_KEY</key><string>k</string><key>PROJECT_ID</key><string>demo-kit</string>");
    firebase::configureKit();
    ASSERT_NE(firebase::App::defaultApp(), nullptr);
    EXPECT_NE(firebase::firestore::Firestore::firestore(), nullptr);
}

TEST_F(KitConfiguration, NoProjectIdentifierGivesNoDatabase)
{
    writeOptions("<key>API_KEY</key><string>k</string>");
    firebase::configureKit();
    EXPECT_NE(firebase::App::defaultApp(), nullptr);
    EXPECT_EQ(firebase::firestore::Firestore::firestore(), nullptr);
}

// writeOptions is never called here, so the path set in SetUp names no file.
TEST_F(KitConfiguration, NoOptionsFileGivesNothing)
{
    firebase::configureKit();
    EXPECT_EQ(firebase::App::defaultApp(), nullptr);
    EXPECT_EQ(firebase::firestore::Firestore::firestore(), nullptr);
}

} // namespace
