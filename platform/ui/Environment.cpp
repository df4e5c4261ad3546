/*
 * Stores an Environment pointer as a dynamic property on a window; of walks from a widget up
 * through its parents to the first one that carries it, and the static shortcuts all resolve
 * through that lookup.
 */
#include "Environment.h"

#include <QVariant>
#include <QWidget>

namespace ui {

namespace {
constexpr const char* environmentProperty = "ui.environment";
}

Environment::Environment(QObject* parent) : QObject(parent) {}

void Environment::openWindow(const QString& identifier) const
{
    // Without an action set, opening a window does nothing.
    if (m_openWindow)
        m_openWindow(identifier);
}

void Environment::attach(QWidget* window)
{
    window->setProperty(environmentProperty, QVariant::fromValue(static_cast<QObject*>(this)));
}

Environment* Environment::of(const QWidget* widget)
{
    for (const QWidget* w = widget; w; w = w->parentWidget()) {
        const QVariant value = w->property(environmentProperty);
        if (value.isValid())
            return qobject_cast<Environment*>(value.value<QObject*>());
    }
    return nullptr;
}

void Environment::openWindow(const QWidget* widget, const QString& identifier)
{
    if (const Environment* environment = of(widget))
        environment->openWindow(identifier);
}

void Environment::dismiss(QWidget* widget)
{
    // A null widget is ignored; otherwise the top-level window that holds it is closed.
    if (widget)
        widget->window()->close();
}

} // namespace ui
