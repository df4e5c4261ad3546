#pragma once

#include "firebase/app/FirebaseOptions.h"

#include <QString>

#include <cstdint>

namespace firebase {

// The configured cloud project of the process (the default app). It exists only after a
// successful configure().
class App {
public:
    // Reads the options file and makes the default app from it, replacing one made before.
    // The file is $MARLUNE_FIREBASE_OPTIONS when set, else GoogleService-Info.plist in the
    // bundle's resource folder. Returns whether a default app exists afterwards; a missing or
    // unreadable file leaves none. The options are then at defaultApp()->options(), for the
    // other parts of the kit to configure themselves from.
    static bool configure();
    // Makes the default app from the given options, replacing one made before.
    static void configure(const FirebaseOptions& options);
    // The default app, or null before configure() succeeded.
    static App* defaultApp();
    // Removes the default app (tests).
    static void deleteDefaultApp();

    // The options file configure() reads.
    static QString optionsFilePath();

    const FirebaseOptions& options() const { return m_options; }
    // Tells default apps apart: every configure() makes an app with a new serial, so the parts
    // of the kit that belong to an app know when it was replaced.
    std::uint64_t serial() const { return m_serial; }

private:
    explicit App(FirebaseOptions options);
    FirebaseOptions m_options;
    std::uint64_t m_serial;
};

} // namespace firebase
