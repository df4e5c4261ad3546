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
    // The largest feed read; anything larger is refused unread.
    static constexpr qsizetype maximumSize = 1024 * 1024;
    // Elements with more attributes are refused: the XML reader takes time quadratic in the
    // attributes of one element, and a feed's elements have a handful.
    static constexpr int maximumAttributesPerElement = 64;

    // Reads a feed; throws foundation::Error: UpdaterError::FeedTooLarge for a document larger
    // than maximumSize, UpdaterError::MalformedFeed when it is not well-formed XML, not an RSS
    // feed with a channel, or has an element with too many attributes. Items without a
    // version are left out.
    static Appcast parse(const QByteArray& document);

    const QList<AppcastItem>& items() const { return m_items; }

    // The newest item whose version is newer than `currentVersion`; the first of equals wins.
    std::optional<AppcastItem> newestItemNewerThan(const QString& currentVersion) const;

private:
    QList<AppcastItem> m_items;
};

} // namespace update
