#pragma once

#include <QObject>
#include <QString>
#include <QVariantMap>

#include <functional>

namespace ui {

// One running instance of the application per user session. The first launch takes the
// application's name on the session bus (its bundle identifier) and offers the standard
// org.freedesktop.Application interface there; a later launch finds the name taken, asks the
// running instance to come forward (Activate) and ends. Without a session bus every launch runs
// on its own: there is nobody to hand over to.
class SingleInstance : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Application")

public:
    explicit SingleInstance(QString identifier, QObject* parent = nullptr);
    ~SingleInstance() override;

    // The object path that goes with a bus name: "/" and the name with its dots as slashes.
    static QString objectPath(const QString& identifier);

    // Takes the name; false when another instance holds it.
    bool claim();
    // Asks the instance that holds the name to come forward; false when it did not answer.
    bool activateRunning() const;

    // What Activate does in this instance.
    void setActivationHandler(std::function<void()> handler) { m_activate = std::move(handler); }

public slots:
    // org.freedesktop.Application.
    Q_SCRIPTABLE void Activate(const QVariantMap& platformData);

private:
    QString m_identifier;
    bool m_isRegistered = false;
    std::function<void()> m_activate;
};

} // namespace ui
