#pragma once

#include "foundation/Error.h"

#include <QString>

namespace update {

// The failures the updater reports: foundation::Error values in the domain "update".
class UpdaterError {
public:
    static inline const QString domain = QStringLiteral("update");

    enum Code {
        // The feed offers nothing newer than the running version (not a fault).
        NoUpdate = 1,
        // The feed address is not a usable URL.
        InvalidFeedURL,
        // The feed address is neither HTTPS nor plain HTTP on the loopback address.
        InsecureFeedURL,
        // The feed could not be fetched (connection, TLS, timeout, HTTP status).
        NetworkFailure,
        // The feed is not well-formed or not an RSS feed.
        MalformedFeed,
        // The application's bundle has no version to compare with.
        MissingApplicationVersion,
        // The feed is larger than a feed can be (Appcast::maximumSize).
        FeedTooLarge,
    };

    static foundation::Error make(Code code, const QString& localizedDescription);
};

} // namespace update
