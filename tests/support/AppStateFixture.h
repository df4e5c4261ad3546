#pragma once

#include "foundation/Bundle.h"
#include "foundation/UserDefaults.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace testsupport {

// Gives each test its own user defaults in a temporary folder and the built-in info
// dictionary, and puts both back afterwards.
class AppStateFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_defaultsDir.isValid());
        foundation::UserDefaults::setStandardDirectory(m_defaultsDir.path());
        foundation::Bundle::main().setInfoDictionary(foundation::Bundle::builtInInfoDictionary());
    }
    void TearDown() override
    {
        foundation::UserDefaults::setStandardDirectory(QString());
        foundation::Bundle::main().setInfoDictionary(foundation::Bundle::builtInInfoDictionary());
    }
    foundation::UserDefaults& defaults() { return foundation::UserDefaults::standard(); }

private:
    QTemporaryDir m_defaultsDir;
};

} // namespace testsupport
