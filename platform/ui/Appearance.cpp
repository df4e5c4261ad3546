/*
 * Keeps one process-wide reading of whether the application palette is dark, and emits changed
 * only when a palette change flips that reading. The static overloads judge any palette, or a
 * widget's own palette, by its window colour.
 */
#include "Appearance.h"

#include <QApplication>
#include <QEvent>
#include <QPalette>
#include <QWidget>

namespace ui {

Appearance& Appearance::shared()
{
    static Appearance* instance = new Appearance();
    return *instance;
}

Appearance::Appearance() : QObject(QCoreApplication::instance())
{
    m_isDark = isDark(QGuiApplication::palette());
    if (auto* app = QCoreApplication::instance())
        app->installEventFilter(this);
}

bool Appearance::isDark(const QPalette& palette)
{
    // Lightness below 0.5 counts as dark: a window lightness of 0.2 is dark, and 0.5 is light.
    return palette.color(QPalette::Window).lightnessF() < 0.5;
}

bool Appearance::isDark(const QWidget* widget)
{
    return widget ? isDark(widget->palette()) : shared().isDark();
}

bool Appearance::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == QCoreApplication::instance() && event->type() == QEvent::ApplicationPaletteChange) {
        const bool dark = isDark(QGuiApplication::palette());
        if (dark != m_isDark) {
            m_isDark = dark;
            emit changed();
        }
    }
    return QObject::eventFilter(watched, event);
}

} // namespace ui
