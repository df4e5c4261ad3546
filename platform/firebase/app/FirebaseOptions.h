#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

namespace firebase {

// The project settings of the cloud backend, as the options file (GoogleService-Info.plist)
// gives them. A key the file lacks stays absent.
struct FirebaseOptions {
    QString apiKey;                   // API_KEY
    std::optional<QString> projectId; // PROJECT_ID
    QString googleAppId;              // GOOGLE_APP_ID
    QString gcmSenderId;              // GCM_SENDER_ID
    QString bundleId;                 // BUNDLE_ID
    QString storageBucket;            // STORAGE_BUCKET

    // Reads an options file in property-list XML form: a <plist> holding one <dict>. Values
    // that are not strings are ignored. No options when the file cannot be read or is not
    // such a property list.
    static std::optional<FirebaseOptions> fromFile(const QString& path);
    static std::optional<FirebaseOptions> fromPropertyList(const QByteArray& xml);
};

} // namespace firebase
