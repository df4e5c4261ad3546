/*
 * Checks that a fresh app state, whose user defaults point at an empty temporary folder, is
 * unpaired and has no paired user id.
 */
#include "AppState.h"

#include "foundation/Bundle.h"
#include "foundation/UserDefaults.h"

#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

TEST(AppStateConstruction, StartsUnpairedWithNothingStored)
{
    QTemporaryDir dir;
    foundation::UserDefaults::setStandardDirectory(dir.path());
    AppState state;
    EXPECT_FALSE(state.isPaired());
    EXPECT_FALSE(state.pairedUserId().has_value());
    // Resets the directory so that later tests do not use this folder.
    foundation::UserDefaults::setStandardDirectory(QString());
}
