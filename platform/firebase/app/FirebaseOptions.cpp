/*
 * Turns a property-list XML file into FirebaseOptions. fromFile reads the whole file and hands the
 * bytes to fromPropertyList, which gathers the string entries of the top-level dict and copies six
 * known keys from them.
 */
#include "firebase/app/FirebaseOptions.h"

#include <QFile>
#include <QHash>
#include <QXmlStreamReader>

namespace firebase {

namespace {

// The string members of the top-level <dict>; every other value is skipped whole.
std::optional<QHash<QString, QString>> readTopLevelStrings(QXmlStreamReader& xml)
{
    // The first two start elements must be plist, then dict; anything else gives no options.
    if (!xml.readNextStartElement() || xml.name() != u"plist")
        return std::nullopt;
    if (!xml.readNextStartElement() || xml.name() != u"dict")
        return std::nullopt;

    QHash<QString, QString> strings;
    std::optional<QString> key;
    // This stops at the dict's end tag, and skipCurrentElement passes over nested containers
    // whole, so their keys are never read.
    while (xml.readNextStartElement()) {
        if (xml.name() == u"key") {
            key = xml.readElementText();
        } else if (xml.name() == u"string" && key) {
            // A string pairs only with the key just before it. A repeated key keeps the last
            // value.
            strings.insert(*key, xml.readElementText());
            key.reset();
        } else {
            xml.skipCurrentElement();
            // A key followed by a non-string value is dropped, so in key, integer, string the
            // string stays unpaired.
            key.reset();
        }
    }
    // Malformed XML rejects the whole file, not just the entries after the error.
    if (xml.hasError())
        return std::nullopt;
    return strings;
}

} // namespace

std::optional<FirebaseOptions> FirebaseOptions::fromPropertyList(const QByteArray& data)
{
    QXmlStreamReader xml(data);
    const auto strings = readTopLevelStrings(xml);
    if (!strings)
        return std::nullopt;

    FirebaseOptions options;
    options.apiKey = strings->value(QStringLiteral("API_KEY"));
    // Only projectId tells absent from empty; the other fields become empty strings when their key
    // is missing.
    if (strings->contains(QStringLiteral("PROJECT_ID")))
        options.projectId = strings->value(QStringLiteral("PROJECT_ID"));
    options.googleAppId = strings->value(QStringLiteral("GOOGLE_APP_ID"));
    options.gcmSenderId = strings->value(QStringLiteral("GCM_SENDER_ID"));
    options.bundleId = strings->value(QStringLiteral("BUNDLE_ID"));
    options.storageBucket = strings->value(QStringLiteral("STORAGE_BUCKET"));
    return options;
}

std::optional<FirebaseOptions> FirebaseOptions::fromFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    return fromPropertyList(file.readAll());
}

} // namespace firebase
