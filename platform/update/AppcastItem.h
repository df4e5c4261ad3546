#pragma once

#include <QString>
#include <QUrl>

#include <optional>

namespace update {

// One release announced by the update feed.
struct AppcastItem {
    QString title;
    // The version that releases are ordered by (the build version).
    QString versionString;
    // The version shown to people; the feed's short version, else `versionString`.
    QString displayVersionString;
    // The release's web page as the feed gives it; may be empty or of any scheme.
    QUrl infoURL;

    // The release page when it is a web address (http or https) that a browser may open.
    std::optional<QUrl> releasePageURL() const;

    friend bool operator==(const AppcastItem&, const AppcastItem&) = default;
};

} // namespace update
