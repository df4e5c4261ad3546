#include "WindowScene.h"

#include "SceneWindow.h"

namespace ui {

WindowScene::WindowScene(const QString& title, const QString& identifier, ContentBuilder content, QObject* parent)
    : QObject(parent), m_title(title), m_identifier(identifier), m_content(std::move(content))
{}

WindowScene::~WindowScene()
{
    delete m_window.data();
}

WindowScene& WindowScene::windowStyle(WindowStyle style)
{
    m_style = style;
    return *this;
}

WindowScene& WindowScene::windowResizability(Resizability resizability)
{
    m_resizability = resizability;
    return *this;
}

WindowScene& WindowScene::defaultSize(QSize size)
{
    m_defaultSize = size;
    return *this;
}

// Qt offers no way to drop the title bar and keep the window's close control, so every window
// keeps its title bar; the requested style is remembered for window systems that allow it.
bool WindowScene::isTitleBarHidden() const
{
    return false;
}

void WindowScene::open()
{
    if (!m_window) {
        m_window = new SceneWindow(&m_environment, Qt::Window);
        m_window->setAttribute(Qt::WA_DeleteOnClose);
        m_window->setAttribute(Qt::WA_QuitOnClose, false);
        m_window->setWindowTitle(m_title);
        m_window->setContent(m_content(m_window));
        if (m_resizability == Resizability::ContentSize) {
            m_window->setFitsContent(true);
            m_window->ensurePolished();
            m_window->adjustSize();
        } else if (m_defaultSize.isValid()) {
            m_window->resize(m_defaultSize);
        }
    }
    m_window->show();
    m_window->raise();
    m_window->activateWindow();
}

} // namespace ui
