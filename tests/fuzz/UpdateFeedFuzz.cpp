// The update feed: any bytes are a feed whose items all carry a version, or a refusal; the
// newest newer release is newer than the running version and than every other item, and a
// release page handed to the browser is a web address.

#include "FuzzInput.h"
#include "FuzzTarget.h"

#include "update/Appcast.h"
#include "update/UpdaterError.h"
#include "update/VersionComparator.h"

using update::Appcast;
using update::UpdaterError;
using update::VersionComparator;

FUZZ_TARGET(UpdateFeed)
{
    fuzz::Input input(data, size);
    const QString current = QString::fromLatin1(input.bytes(8));
    const QByteArray feed = input.rest();

    std::optional<Appcast> appcast;
    try {
        appcast = Appcast::parse(feed);
    } catch (const foundation::Error& error) {
        FUZZ_CHECK(error.domain() == UpdaterError::domain);
        FUZZ_CHECK(error.code() == UpdaterError::MalformedFeed || error.code() == UpdaterError::FeedTooLarge);
        FUZZ_CHECK(!error.localizedDescription().isEmpty());
        return;
    }
    FUZZ_CHECK(feed.size() <= Appcast::maximumSize);
    for (const update::AppcastItem& item : appcast->items()) {
        FUZZ_CHECK(!item.versionString.isEmpty());
        FUZZ_CHECK(!item.displayVersionString.isEmpty());
        if (const std::optional<QUrl> page = item.releasePageURL()) {
            const QString scheme = page->scheme().toLower();
            FUZZ_CHECK(page->isValid() && !page->host().isEmpty());
            FUZZ_CHECK_MSG(scheme == u"https" || scheme == u"http", scheme.toStdString());
        }
    }

    const std::optional<update::AppcastItem> newest = appcast->newestItemNewerThan(current);
    bool anyNewer = false;
    for (const update::AppcastItem& item : appcast->items()) {
        const bool newer = VersionComparator::compare(item.versionString, current) > 0;
        anyNewer = anyNewer || newer;
        if (newest && newer)
            FUZZ_CHECK(VersionComparator::compare(newest->versionString, item.versionString) >= 0);
    }
    FUZZ_CHECK(newest.has_value() == anyNewer);
    if (newest)
        FUZZ_CHECK(VersionComparator::compare(newest->versionString, current) > 0);
}
