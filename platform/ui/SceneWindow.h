#pragma once

#include <QWidget>

class QVBoxLayout;

namespace ui {

class Environment;

// The top-level window of a scene: it carries the scene's environment and hosts one content
// view. With `fitsContent` its size is its content's and follows it.
class SceneWindow : public QWidget {
    Q_OBJECT

public:
    SceneWindow(Environment* environment, Qt::WindowFlags flags, QWidget* parent = nullptr);

    void setContent(QWidget* content);
    QWidget* content() const { return m_content; }
    void setFitsContent(bool fits);
    // Gives the hidden window's window-system window up; the next show makes a new one.
    void releaseNativeWindow() { destroy(); }

signals:
    void closed();
    void deactivated();

protected:
    void closeEvent(QCloseEvent* event) override;
    bool event(QEvent* event) override;

private:
    QVBoxLayout* m_layout;
    QWidget* m_content = nullptr;
};

} // namespace ui
