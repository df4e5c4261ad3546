/*
 * Serves the watcher object on the given bus connection, records each item that registers, then
 * reaches the first registered item over D-Bus as a host would. start() must succeed before any
 * item can register; firstItem() splits the registered string into a bus service and an object
 * path, which activateItem() and itemProperty() use for blocking calls with a five-second limit.
 * itemToolTipTitle() reads the ToolTip property and walks its structure to reach the title.
 * m_items keeps registration order, duplicates included.
 */
#include "StatusNotifierWatcher.h"

#include <QDBusArgument>
#include <QDBusMessage>
#include <QDBusVariant>

namespace {
const QString kService = QStringLiteral("org.kde.StatusNotifierWatcher");
const QString kPath = QStringLiteral("/StatusNotifierWatcher");
const QString kItemPath = QStringLiteral("/StatusNotifierItem");
const QString kItemInterface = QStringLiteral("org.kde.StatusNotifierItem");
constexpr int kCallTimeoutMs = 5000;
} // namespace

StatusNotifierWatcher::StatusNotifierWatcher(QDBusConnection connection, QObject* parent)
    : QObject(parent), m_connection(std::move(connection))
{}

bool StatusNotifierWatcher::start()
{
    // The object is exported before the name is claimed, so a client that finds the name also
    // finds the object; the && stops a failed export from taking the name.
    return m_connection.registerObject(kPath, this,
                                       QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllProperties |
                                           QDBusConnection::ExportAllSignals) &&
           m_connection.registerService(kService);
}

std::optional<std::pair<QString, QString>> StatusNotifierWatcher::firstItem() const
{
    if (m_items.isEmpty())
        return std::nullopt;
    // An item names its service, and sometimes its path after it.
    QString service = m_items.front();
    QString path = kItemPath;
    // Only a slash after the first character splits: ":1.42/Item/tray" gives service ":1.42" and
    // path "/Item/tray", while "org.example.App" keeps the default path.
    if (const qsizetype slash = service.indexOf(u'/'); slash > 0) {
        path = service.mid(slash);
        service = service.left(slash);
    }
    return std::pair{service, path};
}

bool StatusNotifierWatcher::activateItem()
{
    const auto item = firstItem();
    if (!item)
        return false;
    QDBusMessage click =
        QDBusMessage::createMethodCall(item->first, item->second, kItemInterface, QStringLiteral("Activate"));
    // Activate takes x and y screen coordinates, both sent as 32-bit ints.
    click << 0 << 0;
    // BlockWithGui keeps processing events while waiting; an error reply or a timeout both give
    // false.
    return m_connection.call(click, QDBus::BlockWithGui, kCallTimeoutMs).type() == QDBusMessage::ReplyMessage;
}

std::optional<QVariant> StatusNotifierWatcher::itemProperty(const QString& name)
{
    const auto item = firstItem();
    if (!item)
        return std::nullopt;
    QDBusMessage get = QDBusMessage::createMethodCall(
        item->first, item->second, QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
    get << kItemInterface << name;
    const QDBusMessage reply = m_connection.call(get, QDBus::BlockWithGui, kCallTimeoutMs);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return std::nullopt;
    // Properties.Get answers a variant wrapped as QDBusVariant; this unwraps it, and a struct
    // inside arrives as a QDBusArgument.
    return reply.arguments().front().value<QDBusVariant>().variant();
}

std::optional<QString> StatusNotifierWatcher::itemToolTipTitle()
{
    // (icon name, icon pixmaps a(iiay), title, text)
    const auto toolTip = itemProperty(QStringLiteral("ToolTip"));
    if (!toolTip || !toolTip->canConvert<QDBusArgument>())
        return std::nullopt;
    const QDBusArgument argument = toolTip->value<QDBusArgument>();
    QString iconName;
    QString title;
    argument.beginStructure();
    argument >> iconName;
    // The pixmaps are read and thrown away only to move the argument past them to the title.
    argument.beginArray();
    while (!argument.atEnd()) {
        int width = 0;
        int height = 0;
        QByteArray pixels;
        argument.beginStructure();
        argument >> width >> height >> pixels;
        argument.endStructure();
    }
    argument.endArray();
    argument >> title;
    return title;
}

void StatusNotifierWatcher::RegisterStatusNotifierItem(const QString& service)
{
    // A service that registers twice is listed twice; nothing is ever removed.
    m_items.append(service);
    emit StatusNotifierItemRegistered(service);
}

// Host registration is ignored, since isHostRegistered() reports true regardless.
void StatusNotifierWatcher::RegisterStatusNotifierHost(const QString&) {}
