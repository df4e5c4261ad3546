/*
 * Sets up what the update tests run in. It points user defaults at a temporary folder, installs a
 * known info dictionary with no feed address, and starts a LocalHttpServer on the local machine.
 * The server answers every request with the response last stored by serve(), which starts as an
 * empty RSS channel. Tests pick what the feed returns with serveFeed or serveDocument, and pick
 * the address with useLocalFeed or setFeedAddress. appcast() builds RSS items whose version and
 * short version sit either in up-namespace elements or as enclosure attributes. The destructor
 * deletes any update alert and puts back the built-in dictionary and the default defaults
 * directory.
 */
#pragma once

#include "foundation/Bundle.h"
#include "foundation/UserDefaults.h"
#include "support/LocalHttpServer.h"
#include "update/UpdateAlert.h"
#include "update/Updater.h"

#include <QApplication>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <optional>

namespace testsupport {

// What the update tests run in: user defaults in a temporary folder, an info dictionary with
// a known version (build "100", short version "1.0") and a feed served on 127.0.0.1. The feed
// address is set only when a test asks for it. Everything is put back on destruction.
class UpdateFeedEnvironment {
public:
    struct Release {
        QString version;
        QString shortVersion;
        QString link;
        // The version as an attribute of the enclosure instead of an element.
        bool inEnclosure = false;
    };

    UpdateFeedEnvironment()
    {
        // The defaults directory is redirected before anything else, so nothing the updater
        // remembers reaches the real user's settings.
        foundation::UserDefaults::setStandardDirectory(m_defaults.path());
        m_info = foundation::Bundle::builtInInfoDictionary();
        m_info.insert(QStringLiteral("CFBundleName"), QStringLiteral("Marlune"));
        m_info.insert(QStringLiteral("CFBundleDisplayName"), QStringLiteral("Marlune"));
        m_info.insert(QStringLiteral("CFBundleVersion"), QStringLiteral("100"));
        m_info.insert(QStringLiteral("CFBundleShortVersionString"), QStringLiteral("1.0"));
        // Without a feed address the updater has nothing to fetch until a test sets one.
        m_info.remove(update::Updater::feedURLKey);
        foundation::Bundle::main().setInfoDictionary(m_info);
        // The handler reads m_response at request time, so a later serve() changes what the next
        // request gets, with no restart.
        m_server.setHandler([this](const LocalHttpServer::Request&) { return m_response; });
        EXPECT_TRUE(m_server.start());
        serveFeed({});
    }

    ~UpdateFeedEnvironment()
    {
        closeAlerts();
        foundation::Bundle::main().setInfoDictionary(foundation::Bundle::builtInInfoDictionary());
        foundation::UserDefaults::setStandardDirectory(QString());
    }

    // The address is plain http on the loopback server, and the updater tests expect it to be
    // accepted.
    QString feedURL() const { return m_server.baseUrl() + QStringLiteral("/appcast.xml"); }

    // Sets (or removes, with nullopt) the info-dictionary feed address.
    void setFeedAddress(const std::optional<QString>& address) { setInfo(update::Updater::feedURLKey, address); }
    void useLocalFeed() { setFeedAddress(feedURL()); }
    void setInfo(const QString& key, const std::optional<QString>& value)
    {
        // nullopt removes the key, which differs from setting an empty or blank value.
        if (value)
            m_info.insert(key, *value);
        else
            m_info.remove(key);
        // The whole dictionary is installed again each time, so earlier setInfo changes carry
        // over.
        foundation::Bundle::main().setInfoDictionary(m_info);
    }

    void serve(LocalHttpServer::Response response) { m_response = std::move(response); }
    void serveDocument(QByteArray document, int status = 200)
    {
        serve(LocalHttpServer::Response{status, std::move(document), "application/rss+xml", {}, false});
    }
    void serveFeed(const QList<Release>& releases) { serveDocument(appcast(releases)); }

    LocalHttpServer& server() { return m_server; }
    qsizetype feedRequests() const { return m_server.requests().size(); }
    bool waitForFeedRequests(qsizetype count)
    {
        // qWaitFor keeps the event loop running while it polls, for up to 10 seconds, so the
        // server can accept requests meanwhile.
        return QTest::qWaitFor([&] { return feedRequests() >= count; }, 10000);
    }

    static QByteArray appcast(const QList<Release>& releases)
    {
        QByteArray xml = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
                         "<rss version=\"2.0\" xmlns:up=\"https://marlune.app/xml/update\">\n<channel>\n"
                         "<title>Marlune</title>\n";
        for (const Release& r : releases) {
            // Values are HTML-escaped before being put into the XML, so markup in a version stays
            // text. Release{"101","1.1"} becomes
            // <up:version>101</up:version><up:shortVersionString>1.1</up:shortVersionString> after
            // its title.
            xml += "<item><title>Version " + r.version.toHtmlEscaped().toUtf8() + "</title>";
            if (!r.link.isEmpty())
                xml += "<link>" + r.link.toHtmlEscaped().toUtf8() + "</link>";
            // The enclosure form always writes up:version, even when it is empty, while the
            // element form leaves out an empty version.
            if (r.inEnclosure) {
                xml += "<enclosure url=\"https://example.invalid/app.tar.gz\" length=\"1\" up:version=\"" +
                       r.version.toHtmlEscaped().toUtf8() + "\"";
                if (!r.shortVersion.isEmpty())
                    xml += " up:shortVersionString=\"" + r.shortVersion.toHtmlEscaped().toUtf8() + "\"";
                xml += "/>";
            } else {
                if (!r.version.isEmpty())
                    xml += "<up:version>" + r.version.toHtmlEscaped().toUtf8() + "</up:version>";
                if (!r.shortVersion.isEmpty())
                    xml += "<up:shortVersionString>" + r.shortVersion.toHtmlEscaped().toUtf8() +
                           "</up:shortVersionString>";
            }
            xml += "</item>\n";
        }
        return xml + "</channel>\n</rss>\n";
    }

    // The visible update alert, or null.
    static update::UpdateAlert* visibleAlert()
    {
        // topLevelWidgets returns a copy of the list, and the first visible alert found is
        // returned.
        for (QWidget* widget : QApplication::topLevelWidgets())
            if (auto* alert = qobject_cast<update::UpdateAlert*>(widget); alert && alert->isVisible())
                return alert;
        return nullptr;
    }
    static void closeAlerts()
    {
        for (QWidget* widget : QApplication::topLevelWidgets())
            if (auto* alert = qobject_cast<update::UpdateAlert*>(widget))
                delete alert;
    }

private:
    QTemporaryDir m_defaults;
    QVariantMap m_info;
    LocalHttpServer m_server;
    LocalHttpServer::Response m_response;
};

} // namespace testsupport
