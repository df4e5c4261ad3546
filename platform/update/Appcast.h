#pragma once

#include "update/AppcastItem.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <optional>

namespace update {

// An update feed: an RSS document whose channel lists releases as items. Each item gives its
// version either as a `version` element or as a `version` attribute of its `enclosure`, may
// give a `shortVersionString` the same two ways, and links its release page with `link`.
// Elements and attributes are recognised by their local names, whatever their namespace.
class Appcast {
public:
    // Reads a feed; throws foundation::Error (UpdaterError::MalformedFeed) when the document
    // is not well-formed XML or not an RSS feed with a channel. Items without a version are
    // left out.
    static Appcast parse(const QByteArray& document);

    const QList<AppcastItem>& items() const { return m_items; }

    // The newest item whose version is newer than `currentVersion`; the first of equals wins.
    std::optional<AppcastItem> newestItemNewerThan(const QString& currentVersion) const;

private:
    QList<AppcastItem> m_items;
};

} // namespace update
