#include "update/Appcast.h"

#include "update/UpdaterError.h"
#include "update/VersionComparator.h"

#include <QXmlStreamReader>

namespace update {

namespace {

QString attribute(const QXmlStreamReader& reader, QStringView localName)
{
    for (const QXmlStreamAttribute& a : reader.attributes())
        if (a.name() == localName)
            return a.value().toString().trimmed();
    return QString();
}

AppcastItem readItem(QXmlStreamReader& reader)
{
    AppcastItem item;
    QString shortVersion;
    while (reader.readNextStartElement()) {
        const QStringView name = reader.name();
        if (name == u"title") {
            item.title = reader.readElementText(QXmlStreamReader::IncludeChildElements).trimmed();
        } else if (name == u"link") {
            item.infoURL = QUrl(reader.readElementText().trimmed(), QUrl::StrictMode);
        } else if (name == u"version") {
            item.versionString = reader.readElementText().trimmed();
        } else if (name == u"shortVersionString") {
            shortVersion = reader.readElementText().trimmed();
        } else if (name == u"enclosure") {
            if (item.versionString.isEmpty())
                item.versionString = attribute(reader, u"version");
            if (shortVersion.isEmpty())
                shortVersion = attribute(reader, u"shortVersionString");
            reader.skipCurrentElement();
        } else {
            reader.skipCurrentElement();
        }
    }
    item.displayVersionString = shortVersion.isEmpty() ? item.versionString : shortVersion;
    return item;
}

} // namespace

Appcast Appcast::parse(const QByteArray& document)
{
    Appcast appcast;
    QXmlStreamReader reader(document);
    bool hasChannel = false;
    if (reader.readNextStartElement()) {
        if (reader.name() != u"rss")
            throw UpdaterError::make(UpdaterError::MalformedFeed,
                                     QStringLiteral("The update feed is not an RSS document."));
        while (reader.readNextStartElement()) {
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
