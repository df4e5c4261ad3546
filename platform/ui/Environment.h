#pragma once

#include <QHash>
#include <QObject>
#include <QPointer>

#include <functional>

class QWidget;

namespace ui {

// Values a scene hands to every view inside it: objects keyed by their type, the open-window
// action and the dismiss action. A scene attaches its environment to its window; a view finds
// it by walking up its parents, so a view reads it once it sits inside the scene's window and
// never takes it as an argument:
//
//     AppState* state = ui::Environment::object<AppState>(this);
//     ui::Environment::openWindow(this, QStringLiteral("pairing"));
//     ui::Environment::dismiss(this);
class Environment : public QObject {
    Q_OBJECT

public:
    explicit Environment(QObject* parent = nullptr);

    // Places `object` under its type (the class name of its meta-object).
    template <typename T> void setObject(T* object) { m_objects.insert(T::staticMetaObject.className(), object); }
    template <typename T> T* object() const
    {
        return qobject_cast<T*>(m_objects.value(T::staticMetaObject.className()).data());
    }

    // The action that opens a window scene by its identifier.
    void setOpenWindowAction(std::function<void(const QString&)> action) { m_openWindow = std::move(action); }
    void openWindow(const QString& identifier) const;

    // Makes this the environment of `window` and everything inside it.
    void attach(QWidget* window);
    // The environment of the nearest ancestor (or `widget` itself) that has one.
    static Environment* of(const QWidget* widget);

    // Shortcuts for views.
    template <typename T> static T* object(const QWidget* widget)
    {
        const Environment* environment = of(widget);
        return environment ? environment->object<T>() : nullptr;
    }
    static void openWindow(const QWidget* widget, const QString& identifier);
    // Closes the window (the scene's window or the menu-bar panel) that holds `widget`.
    static void dismiss(QWidget* widget);

private:
    QHash<QByteArray, QPointer<QObject>> m_objects;
    std::function<void(const QString&)> m_openWindow;
};

} // namespace ui
