#pragma once

#include <QDBusConnection>
#include <QVariant>
#include <QObject>
#include <QString>
#include <QStringList>

#include <optional>

// A status area for the application on a test's own bus: the org.kde.StatusNotifierWatcher
// service that desktop panels run, with a host registered, so the application puts its status
// item there instead of opening its panel as a window. activateItem() clicks the item.
class StatusNotifierWatcher : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.kde.StatusNotifierWatcher")
    Q_PROPERTY(bool IsStatusNotifierHostRegistered READ isHostRegistered)
    Q_PROPERTY(int ProtocolVersion READ protocolVersion)
    Q_PROPERTY(QStringList RegisteredStatusNotifierItems READ items)
public:
    explicit StatusNotifierWatcher(QDBusConnection connection, QObject* parent = nullptr);

    // Takes the service name and offers the watcher; false when either fails.
    bool start();

    bool isHostRegistered() const { return true; }
    int protocolVersion() const { return 0; }
    const QStringList& items() const { return m_items; }

    // A click on the first registered item; false when there is none or it did not answer.
    bool activateItem();
    // The title of the first registered item's ToolTip (what a status area shows on hover);
    // absent when there is no item or it does not answer.
    std::optional<QString> itemToolTipTitle();

public slots:
    void RegisterStatusNotifierItem(const QString& service);
    void RegisterStatusNotifierHost(const QString& service);

signals:
    void StatusNotifierItemRegistered(const QString& service);

private:
    // The first item's bus service and object path.
    std::optional<std::pair<QString, QString>> firstItem() const;
    std::optional<QVariant> itemProperty(const QString& name);

    QDBusConnection m_connection;
    QStringList m_items;
};
