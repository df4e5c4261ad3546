#pragma once

#include "Environment.h"
#include "SceneWindow.h"

#include <QObject>
#include <QPointer>
#include <QSize>

#include <functional>

namespace ui {

// A single-window scene: at most one window exists; opening it again brings that window forward.
// Closing the window ends its content; the next opening builds the content afresh.
class WindowScene : public QObject {
    Q_OBJECT

public:
    enum class WindowStyle { Automatic, HiddenTitleBar };
    enum class Resizability { Automatic, ContentSize };
    using ContentBuilder = std::function<QWidget*(QWidget* host)>;

    WindowScene(const QString& title, const QString& identifier, ContentBuilder content, QObject* parent = nullptr);
    ~WindowScene() override;

    WindowScene& windowStyle(WindowStyle style);
    WindowScene& windowResizability(Resizability resizability);
    WindowScene& defaultSize(QSize size);

    Environment& environment() { return m_environment; }
    const QString& identifier() const { return m_identifier; }
    const QString& title() const { return m_title; }
    QSize defaultSize() const { return m_defaultSize; }
    Resizability resizability() const { return m_resizability; }
    // The title bar is hidden where the window system allows it; elsewhere the window keeps its
    // own, so that its close control stays.
    bool isTitleBarHidden() const;
    WindowStyle requestedWindowStyle() const { return m_style; }

    void open();
    // The open window, or null.
    SceneWindow* window() const { return m_window; }

private:
    Environment m_environment;
    QString m_title;
    QString m_identifier;
    ContentBuilder m_content;
    WindowStyle m_style = WindowStyle::Automatic;
    Resizability m_resizability = Resizability::Automatic;
    QSize m_defaultSize;
    QPointer<SceneWindow> m_window;
};

} // namespace ui
