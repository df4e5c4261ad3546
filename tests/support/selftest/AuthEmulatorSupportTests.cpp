#include "support/AuthEmulator.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// In place of the emulator's tool, what it does on its way up: it probes its port by listening
// on it for a moment, then leaves the port unused for a long while (here: until the test says
// "go"), and only then serves HTTP on it.
const char* const kFakeTool = R"(#!/usr/bin/env node
const fs = require('fs'), net = require('net'), http = require('http'), path = require('path');
const port = JSON.parse(fs.readFileSync('firebase.json')).emulators.auth.port;
const signals = process.env.FAKE_EMULATOR_SIGNALS;
const probe = net.createServer((c) => c.destroy());
probe.listen({host: '127.0.0.1', port}, () => setTimeout(() => probe.close(() => {
  fs.writeFileSync(path.join(signals, 'probed'), '');
  const wait = setInterval(() => {
    if (!fs.existsSync(path.join(signals, 'go'))) return;
    clearInterval(wait);
    http.createServer((q, r) => r.end('{}')).listen({host: '127.0.0.1', port});
  }, 20);
}), 1000));
setTimeout(() => process.exit(1), 60000);
)";

bool bindsPlainly(quint16 port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address = {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(port);
    const bool bound = ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0;
    ::close(fd);
    return bound;
}

} // namespace

// The emulator counts as up only once it serves HTTP, not when its port first accepts a
// connection; and while it is on its way up, its port is in no other process's reach.
TEST(AuthEmulatorSupport, IsUpOnlyWhenItServesAndKeepsItsPortMeanwhile)
{
    QTemporaryDir tools;
    QTemporaryDir signalDir;
    ASSERT_TRUE(tools.isValid() && signalDir.isValid());
    ASSERT_TRUE(QDir(tools.path()).mkpath("node_modules/.bin"));
    QFile tool(tools.filePath("node_modules/.bin/firebase"));
    ASSERT_TRUE(tool.open(QIODevice::WriteOnly));
    tool.write(kFakeTool);
    tool.close();
    tool.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    const QByteArray savedTools = qgetenv("MARLUNE_TOOLS_DIR");
    qputenv("MARLUNE_TOOLS_DIR", tools.path().toUtf8());
    qputenv("FAKE_EMULATOR_SIGNALS", signalDir.path().toUtf8());

    testsupport::AuthEmulator emulator;
    std::optional<bool> takenMeanwhile;
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        if (takenMeanwhile || !QFile::exists(signalDir.filePath("probed")))
            return;
        takenMeanwhile = bindsPlainly(emulator.hostAndPort().section(':', 1).toUShort());
        QFile(signalDir.filePath("go")).open(QIODevice::WriteOnly);
    });
    watch.start(20);
    const bool started = emulator.start(30000);
    qputenv("MARLUNE_TOOLS_DIR", savedTools);

    ASSERT_TRUE(started) << qPrintable(emulator.errorString());
    EXPECT_TRUE(emulator.isServing()) << "counted as up before it served";
    ASSERT_TRUE(takenMeanwhile.has_value()) << "counted as up during its port check";
    EXPECT_FALSE(*takenMeanwhile) << "another process could take the port while the emulator started";
}
