#include "support/LogCapture.h"

#include <cstdlib>

namespace testsupport {

namespace {
// Held while a message is taken and while a capture comes or goes, so that no thread adds to a
// capture that is gone.
std::mutex activeMutex;
LogCapture* active = nullptr;
} // namespace

LogCapture::LogCapture()
{
    std::lock_guard lock(activeMutex);
    if (active)
        std::abort(); // one capture at a time
    active = this;
    m_previous = qInstallMessageHandler(&LogCapture::handle);
}

LogCapture::~LogCapture()
{
    std::lock_guard lock(activeMutex);
    qInstallMessageHandler(m_previous);
    active = nullptr;
}

void LogCapture::handle(QtMsgType type, const QMessageLogContext& context, const QString& text)
{
    std::lock_guard lock(activeMutex);
    if (active)
        active->m_messages.append(
            Message{type, context.category ? QString::fromLatin1(context.category) : QString(), text});
}

QList<LogCapture::Message> LogCapture::messages() const
{
    std::lock_guard lock(activeMutex);
    return m_messages;
}

QStringList LogCapture::texts(const QString& category, QtMsgType type) const
{
    QStringList found;
    for (const Message& message : messages())
        if (message.category == category && message.type == type)
            found.append(message.text);
    return found;
}

bool LogCapture::anyHolds(const QString& secret) const
{
    for (const Message& message : messages())
        if (message.text.contains(secret) || message.category.contains(secret))
            return true;
    return false;
}

} // namespace testsupport
