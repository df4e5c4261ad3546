#pragma once

#include <QString>

namespace notifications {

// A sound played when a notification is shown, named as the desktop's sound theme names it.
class NotificationSound {
public:
    // The desktop's sound for a newly arrived message.
    static NotificationSound defaultSound();

    const QString& name() const { return m_name; }

    bool operator==(const NotificationSound& other) const = default;

private:
    explicit NotificationSound(QString name) : m_name(std::move(name)) {}
    QString m_name;
};

} // namespace notifications
