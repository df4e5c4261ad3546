#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QtGlobal>

namespace testsupport {

// Takes every message of the Qt message handler while it lives, from any thread, in place of
// the handler before it (which it puts back). One at a time.
class LogCapture {
public:
    struct Message {
        QtMsgType type;
        QString category;
        QString text;
    };

    LogCapture();
    ~LogCapture();
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    QList<Message> messages() const;
    // The texts of the messages of `category` and `type`, in order.
    QStringList texts(const QString& category, QtMsgType type) const;
    // Whether any message, of any category, holds `secret`.
    bool anyHolds(const QString& secret) const;

private:
    static void handle(QtMsgType type, const QMessageLogContext& context, const QString& text);

    QList<Message> m_messages;
    QtMessageHandler m_previous = nullptr;
};

} // namespace testsupport
