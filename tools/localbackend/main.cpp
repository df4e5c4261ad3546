// marlune-local-backend: the cloud backend of the application, played on 127.0.0.1 for trying
// the application locally.
//
//   marlune-local-backend [--code CODE] [--user UID] [--project ID] [--region REGION]
//                         [--listen-port PORT] [--state-file PATH]
//     Serves the Listen service and the pairing function, prints their addresses, the pairing
//     code and the variables to export, and writes them as shell assignments to the state
//     file. A small control endpoint (POST /write-event) writes events for the paired user.
//
//   marlune-local-backend write-event --control HOST:PORT [--type TYPE] [--shared] TITLE [BODY]
//     Asks a running backend to write one event.

#include "localbackend/LocalBackend.h"
#include "support/LocalHttpServer.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QEventLoop>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSaveFile>
#include <QTextStream>

using localbackend::LocalBackend;
using testsupport::LocalHttpServer;

namespace {

// Created on first use and shared by all output to stdout, so text written from anywhere stays in
// one buffer.
QTextStream& out()
{
    static QTextStream stream(stdout);
    return stream;
}

QTextStream& err()
{
    static QTextStream stream(stderr);
    return stream;
}

LocalHttpServer::Response jsonReply(int status, const QJsonObject& body)
{
    LocalHttpServer::Response response;
    response.status = status;
    response.body = QJsonDocument(body).toJson(QJsonDocument::Compact);
    return response;
}

// POST /write-event {"title": T, "body": B, "type"?: "push", "shared"?: false} → {"path": P}
LocalHttpServer::Response control(LocalBackend& backend, const LocalHttpServer::Request& request)
{
    // The raw request path is compared as is, so a query string or another method answers 404.
    if (request.path != "/write-event" || request.method != "POST")
        return jsonReply(404, {{QStringLiteral("error"), QStringLiteral("Not found")}});
    const QJsonDocument document = QJsonDocument::fromJson(request.body);
    const QJsonObject body = document.object();
    LocalBackend::Event event;
    event.title = body.value(QStringLiteral("title")).toString();
    event.body = body.value(QStringLiteral("body")).toString();
    // A missing type becomes "push" and a missing shared becomes false, matching the CLI defaults.
    event.type = body.value(QStringLiteral("type")).toString(QStringLiteral("push"));
    event.shared = body.value(QStringLiteral("shared")).toBool(false);
    // Only the title must be text. A missing or non-text body becomes an empty string.
    if (!document.isObject() || !body.value(QStringLiteral("title")).isString())
        return jsonReply(400, {{QStringLiteral("error"), QStringLiteral("A JSON object with a text \"title\".")}});
    // The reply carries the "events/ID" path that writeEvent created.
    return jsonReply(200, {{QStringLiteral("path"), backend.writeEvent(event)}});
}

int serve(const QCommandLineParser& parser)
{
    LocalBackend::Options options;
    if (parser.isSet(QStringLiteral("code")))
        options.pairingCode = parser.value(QStringLiteral("code"));
    if (parser.isSet(QStringLiteral("user")))
        options.userId = parser.value(QStringLiteral("user"));
    if (parser.isSet(QStringLiteral("project")))
        options.projectId = parser.value(QStringLiteral("project"));
    if (parser.isSet(QStringLiteral("region")))
        options.functionsRegion = parser.value(QStringLiteral("region"));
    // An unset or non-numeric port gives 0, which makes the Listen server pick a free port.
    options.listenPort = parser.value(QStringLiteral("listen-port")).toInt();

    LocalBackend backend(options);
    LocalHttpServer controlServer;
    // The handler holds the backend by reference. Both live in this frame until exec returns.
    controlServer.setHandler([&backend](const LocalHttpServer::Request& r) { return control(backend, r); });
    // If the backend fails to start, the control server is never started.
    if (!backend.start() || !controlServer.start()) {
        err() << "The local backend could not listen on 127.0.0.1.\n";
        return 1;
    }
    const QString controlHost = QStringLiteral("127.0.0.1:%1").arg(controlServer.port());

    // Formed after start, so the hosts include the ports actually bound and the pairing code that
    // was actually chosen.
    const QString assignments = QStringLiteral("FIRESTORE_EMULATOR_HOST=%1\n"
                                               "FIREBASE_FUNCTIONS_EMULATOR_HOST=%2\n"
                                               "MARLUNE_LOCAL_BACKEND_CONTROL=%3\n"
                                               "MARLUNE_LOCAL_PAIRING_CODE=%4\n"
                                               "MARLUNE_LOCAL_USER_ID=%5\n")
                                    .arg(backend.firestoreHost(), backend.functionsHost(), controlHost,
                                         backend.pairingCode(), backend.userId());
    // QSaveFile writes to a temporary file and replaces the target only on commit, so a reader
    // never sees a partial file.
    if (parser.isSet(QStringLiteral("state-file"))) {
        QSaveFile state(parser.value(QStringLiteral("state-file")));
        if (!state.open(QIODevice::WriteOnly) || state.write(assignments.toUtf8()) < 0 || !state.commit()) {
            err() << "Could not write the state file " << state.fileName() << "\n";
            return 1;
        }
    }
    out() << "Listen service:    " << backend.firestoreHost() << "\n"
          << "Pairing function:  " << backend.functionsHost() << "\n"
          << "Control endpoint:  " << controlHost << " (POST /write-event)\n"
          << "Pairing code:      " << backend.pairingCode() << " (pairs user " << backend.userId() << ")\n"
          << "Export:\n";
    // Only the three host variables are shown as export lines. The pairing code and user are
    // printed above and appear in the state file.
    for (const QString& line : assignments.split(u'\n', Qt::SkipEmptyParts))
        if (!line.startsWith(QStringLiteral("MARLUNE_LOCAL_PAIRING")) &&
            !line.startsWith(QStringLiteral("MARLUNE_LOCAL_USER")))
            out() << "  export " << line << "\n";
    out() << "Ready.\n";
    out().flush();

    // The servers answer from this event loop, which runs until the application quits.
    return QCoreApplication::exec();
}

int writeEvent(const QCommandLineParser& parser)
{
    const QStringList args = parser.positionalArguments();
    const QString host = parser.value(QStringLiteral("control"));
    // args[0] is "write-event", so two or three positionals are allowed: the title and an optional
    // body.
    if (args.size() < 2 || args.size() > 3 || host.isEmpty()) {
        err() << "Usage: marlune-local-backend write-event --control HOST:PORT [--type TYPE] [--shared] TITLE [BODY]\n";
        return 2;
    }
    // A missing body becomes an empty string, and shared is always sent explicitly.
    QJsonObject body{{QStringLiteral("title"), args[1]},
                     {QStringLiteral("body"), args.value(2)},
                     {QStringLiteral("shared"), parser.isSet(QStringLiteral("shared"))}};
    // type is sent only when given, so the server's "push" default applies otherwise.
    if (parser.isSet(QStringLiteral("type")))
        body.insert(QStringLiteral("type"), parser.value(QStringLiteral("type")));

    QNetworkAccessManager network;
    QNetworkRequest request(QUrl(QStringLiteral("http://%1/write-event").arg(host)));
    request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
    QNetworkReply* reply = network.post(request, QJsonDocument(body).toJson(QJsonDocument::Compact));
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    // Blocks in a local loop until the reply has finished.
    loop.exec();
    const QByteArray answer = reply->readAll();
    reply->deleteLater();
    // Qt reports HTTP error statuses such as the control endpoint's 400 or 404 as reply errors, so
    // those also exit with 1.
    if (reply->error() != QNetworkReply::NoError) {
        err() << "The local backend did not write the event: " << reply->errorString() << "\n";
        return 1;
    }
    // An unreadable answer prints "Wrote" with an empty path.
    out() << "Wrote " << QJsonDocument::fromJson(answer).object().value(QStringLiteral("path")).toString() << "\n";
    return 0;
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("The application's cloud backend on 127.0.0.1, for local use."));
    parser.addHelpOption();
    parser.addOptions({
        {QStringLiteral("code"), QStringLiteral("Pairing code (default: six random digits)."), QStringLiteral("code")},
        {QStringLiteral("user"), QStringLiteral("User the code pairs with."), QStringLiteral("uid")},
        {QStringLiteral("project"), QStringLiteral("Project identifier."), QStringLiteral("id")},
        {QStringLiteral("region"), QStringLiteral("Region of the pairing function."), QStringLiteral("region")},
        {QStringLiteral("listen-port"), QStringLiteral("Port of the Listen service (default: free)."),
         QStringLiteral("port")},
        {QStringLiteral("state-file"), QStringLiteral("File to write the addresses to."), QStringLiteral("path")},
        {QStringLiteral("control"), QStringLiteral("write-event: the control endpoint."), QStringLiteral("host:port")},
        {QStringLiteral("type"), QStringLiteral("write-event: the event's type."), QStringLiteral("type")},
        {QStringLiteral("shared"), QStringLiteral("write-event: an event of the shared webhook.")},
    });
    parser.addPositionalArgument(QStringLiteral("command"), QStringLiteral("Nothing to serve, or write-event."));
    // process itself answers --help and exits on unknown options.
    parser.process(app);

    const QStringList args = parser.positionalArguments();
    // The first positional selects the command. Its own positionals are re-read inside writeEvent.
    if (!args.isEmpty() && args.front() == QStringLiteral("write-event"))
        return writeEvent(parser);
    // Any other positional is refused with exit code 2, the same as a usage error.
    if (!args.isEmpty()) {
        err() << "Unknown command " << args.front() << "\n";
        return 2;
    }
    return serve(parser);
}
