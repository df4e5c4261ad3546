/*
 * Turns an update feed's bytes into a list of releases and picks the newest one above a given
 * version. A cheap byte scan first refuses oversized documents and tags with too many attributes.
 * A QXmlStreamReader then walks the rss, channel and item elements, and readItem reads each item's
 * fields. Any XML error or a missing channel throws an UpdaterError. Versions are ordered with
 * VersionComparator.
 */
#include "update/Appcast.h"

#include "update/UpdaterError.h"
#include "update/VersionComparator.h"

#include <QXmlStreamReader>

#include <string_view>

namespace update {

namespace {

// Gives the first attribute whose local name matches, trimmed. When none matches it gives an empty
// string, which callers treat as absent.
QString attribute(const QXmlStreamReader& reader, QStringView localName)
{
    for (const QXmlStreamAttribute& a : reader.attributes())
        if (a.name() == localName)
            return a.value().toString().trimmed();
    return QString();
}

// Whether a tag of the document has more attributes than allowed. Attributes are counted by
// their "=" outside quoted values; comments, character data sections and processing
// instructions are skipped whole. One pass over the bytes, before the reader sees them.
bool hasElementWithTooManyAttributes(const QByteArray& document)
{
    const std::string_view xml(document.constData(), static_cast<std::size_t>(document.size()));
    std::size_t i = 0;
    const auto skipPast = [&](std::size_t start, std::string_view end) {
        const std::size_t at = xml.find(end, start);
        // An unterminated comment, data section or instruction moves i to the end, which ends the
        // scan.
        i = at == std::string_view::npos ? xml.size() : at + end.size();
    };
    while ((i = xml.find('<', i)) != std::string_view::npos) {
        const std::string_view rest = xml.substr(i);
        if (rest.starts_with("<!--")) {
            skipPast(i + 4, "-->");
            continue;
        }
        if (rest.starts_with("<![CDATA[")) {
            skipPast(i + 9, "]]>");
            continue;
        }
        if (rest.starts_with("<?")) {
            skipPast(i + 2, "?>");
            continue;
        }
        // A tag like <enclosure url="a=b" version="2"> counts 2, because the "=" inside the quoted
        // url is passed over while quote is set.
        int attributes = 0;
        char quote = 0;
        for (++i; i < xml.size(); ++i) {
            const char c = xml[i];
            if (quote) {
                if (c == quote)
                    quote = 0;
            } else if (c == '"' || c == '\'') {
                quote = c;
            } else if (c == '=') {
                if (++attributes > Appcast::maximumAttributesPerElement)
                    return true;
            } else if (c == '>') {
                // The next search for "<" starts here, so character data between tags is never
                // counted.
                break;
            }
        }
    }
    return false;
}

AppcastItem readItem(QXmlStreamReader& reader)
{
    AppcastItem item;
    QString shortVersion;
    while (reader.readNextStartElement()) {
        const QStringView name = reader.name();
        if (name == u"title") {
            // IncludeChildElements keeps the text of nested markup in a title. The other fields
            // use the default mode, where a child element is a reader error that parse reports
            // later.
            item.title = reader.readElementText(QXmlStreamReader::IncludeChildElements).trimmed();
        } else if (name == u"link") {
            item.infoURL = QUrl(reader.readElementText().trimmed(), QUrl::StrictMode);
        } else if (name == u"version") {
            item.versionString = reader.readElementText().trimmed();
        } else if (name == u"shortVersionString") {
            shortVersion = reader.readElementText().trimmed();
        } else if (name == u"enclosure") {
            // The attribute is read only while no version is set; a version element that comes
            // after the enclosure replaces it.
            if (item.versionString.isEmpty())
                item.versionString = attribute(reader, u"version");
            if (shortVersion.isEmpty())
                shortVersion = attribute(reader, u"shortVersionString");
            reader.skipCurrentElement();
        } else {
            reader.skipCurrentElement();
        }
    }
    // Example: shortVersionString "2.1" with version "210" shows "2.1"; without a short version it
    // shows "210".
    item.displayVersionString = shortVersion.isEmpty() ? item.versionString : shortVersion;
    return item;
}

} // namespace

Appcast Appcast::parse(const QByteArray& document)
{
    if (document.size() > maximumSize)
        throw UpdaterError::make(UpdaterError::FeedTooLarge,
                                 QStringLiteral("The update feed is larger than %1 bytes.").arg(maximumSize));
    if (hasElementWithTooManyAttributes(document))
        throw UpdaterError::make(UpdaterError::MalformedFeed,
                                 QStringLiteral("An element of the update feed has more than %1 attributes.")
                                     .arg(maximumAttributesPerElement));
    Appcast appcast;
    QXmlStreamReader reader(document);
    bool hasChannel = false;
    // With no start element at all the loops are skipped and hasChannel stays false.
    if (reader.readNextStartElement()) {
        if (reader.name() != u"rss")
            throw UpdaterError::make(UpdaterError::MalformedFeed,
                                     QStringLiteral("The update feed is not an RSS document."));
        while (reader.readNextStartElement()) {
            // Other elements are skipped whole with their children. Every channel is read, so
            // items from all channels are gathered.
            if (reader.name() != u"channel") {
                reader.skipCurrentElement();
                continue;
            }
            hasChannel = true;
            while (reader.readNextStartElement()) {
                if (reader.name() != u"item") {
                    reader.skipCurrentElement();
                    continue;
                }
                AppcastItem item = readItem(reader);
                if (!item.versionString.isEmpty())
                    appcast.m_items.append(std::move(item));
            }
        }
    }
    // Reading on to the end catches anything broken after the root element closes.
    while (!reader.atEnd() && !reader.hasError())
        reader.readNext();
    // The reader error is checked before the channel, so a broken document reports the XML error
    // rather than a missing channel.
    if (reader.hasError())
        throw UpdaterError::make(UpdaterError::MalformedFeed,
                                 QStringLiteral("The update feed could not be read: %1 (line %2).")
                                     .arg(reader.errorString())
                                     .arg(reader.lineNumber()));
    if (!hasChannel)
        throw UpdaterError::make(UpdaterError::MalformedFeed, QStringLiteral("The update feed has no channel."));
    return appcast;
}

std::optional<AppcastItem> Appcast::newestItemNewerThan(const QString& currentVersion) const
{
    // Example: with current "1.2" and items "1.3", "1.5", "1.5" in that order, "1.3" becomes best
    // and the first "1.5" replaces it. The second "1.5" does not, since the comparison must be
    // strictly greater.
    const AppcastItem* best = nullptr;
    for (const AppcastItem& item : m_items) {
        if (VersionComparator::compare(item.versionString, currentVersion) <= 0)
            continue;
        if (!best || VersionComparator::compare(item.versionString, best->versionString) > 0)
            best = &item;
    }
    if (!best)
        return std::nullopt;
    return *best;
}

} // namespace update
