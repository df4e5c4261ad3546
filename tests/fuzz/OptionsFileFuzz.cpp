// The options file: any bytes are options or none, the same each time; options written back
// as a property list read back as the same options.

#include "FuzzInput.h"
#include "FuzzTarget.h"

#include "firebase/app/FirebaseOptions.h"

#include <QXmlStreamWriter>

using firebase::FirebaseOptions;

namespace {

// All six option fields are compared. projectId is optional, so an absent one equals only another
// absent one.
bool same(const FirebaseOptions& a, const FirebaseOptions& b)
{
    return a.apiKey == b.apiKey && a.projectId == b.projectId && a.googleAppId == b.googleAppId &&
           a.gcmSenderId == b.gcmSenderId && a.bundleId == b.bundleId && a.storageBucket == b.storageBucket;
}

// Writes the options back as a plist dict of key/string pairs. The target parses that text again
// to check that the options survive the round trip.
QByteArray propertyList(const FirebaseOptions& options)
{
    QByteArray out;
    QXmlStreamWriter xml(&out);
    xml.writeStartDocument();
    xml.writeStartElement("plist");
    xml.writeAttribute("version", "1.0");
    xml.writeStartElement("dict");
    const auto entry = [&xml](const char* key, const QString& value) {
        xml.writeTextElement("key", QString::fromLatin1(key));
        xml.writeTextElement("string", value);
    };
    entry("API_KEY", options.apiKey);
    // An absent projectId leaves no PROJECT_ID entry at all, and same then needs the reparsed
    // options to have no projectId either.
    if (options.projectId)
        entry("PROJECT_ID", *options.projectId);
    entry("GOOGLE_APP_ID", options.googleAppId);
    entry("GCM_SENDER_ID", options.gcmSenderId);
    entry("BUNDLE_ID", options.bundleId);
    entry("STORAGE_BUCKET", options.storageBucket);
    xml.writeEndDocument();
    return out;
}

} // namespace

FUZZ_TARGET(OptionsFile)
{
    const QByteArray file(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const std::optional<FirebaseOptions> options = FirebaseOptions::fromPropertyList(file);
    // Parsing the same bytes twice must agree, both on whether options result and, below, on every
    // field.
    const std::optional<FirebaseOptions> again = FirebaseOptions::fromPropertyList(file);
    FUZZ_CHECK(options.has_value() == again.has_value());
    if (!options)
        return;
    FUZZ_CHECK(same(*options, *again));
    for (const QString& value : {options->apiKey, options->projectId.value_or(QString()), options->googleAppId,
                                 options->gcmSenderId, options->bundleId, options->storageBucket})
        FUZZ_CHECK(!fuzz::hasLoneSurrogate(value));

    const std::optional<FirebaseOptions> written = FirebaseOptions::fromPropertyList(propertyList(*options));
    FUZZ_CHECK(written.has_value());
    // On a mismatch, the failure message shows the written property list that did not read back
    // the same.
    FUZZ_CHECK_MSG(same(*options, *written), propertyList(*options).toStdString());
}
