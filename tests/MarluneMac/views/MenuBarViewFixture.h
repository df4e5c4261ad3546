#pragma once

#include "state/AppState.h"
#include "records/MarluneEvent.h"
#include "records/SharedWebhook.h"
#include "records/UserWebhook.h"

#include "support/AppStateFixture.h"
#include "support/RecordBuilders.h"
#include "support/EventLoop.h"
#include "support/QtPrinters.h"
#include "ui/Application.h"
#include "ui/Environment.h"
#include "ui/SceneWindow.h"
#include "ui/View.h"

#include <QApplication>
#include <QPalette>
#include <QStringList>
#include <QTest>

#include <memory>

namespace testsupport {

// A dark application palette, as a dark desktop theme gives (the caller puts the old one back).
inline void useDarkPalette()
{
    // Every role derived from the button and window colours, then the texts light.
    QPalette dark(QColor(55, 55, 55), QColor(30, 30, 30));
    dark.setColor(QPalette::WindowText, Qt::white);
    dark.setColor(QPalette::Base, QColor(40, 40, 40));
    dark.setColor(QPalette::Text, Qt::white);
    dark.setColor(QPalette::ButtonText, Qt::white);
    for (const QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        dark.setColor(QPalette::Disabled, role, QColor(120, 120, 120));
    QApplication::setPalette(dark);
    QCoreApplication::processEvents();
}

// An AppState with private user defaults, in the environment of a window that hosts one view
// the way a scene does. The open-window action records the identifiers it is asked for.
class ViewFixture : public AppStateFixture {
protected:
    void SetUp() override
    {
        AppStateFixture::SetUp();
        ui::Application::prepare();
        m_savedPalette = QApplication::palette();
        m_state = std::make_unique<AppState>();
        m_environment.setObject(m_state.get());
        m_environment.setOpenWindowAction([this](const QString& id) { m_openedWindows.append(id); });
    }
    void TearDown() override
    {
        m_window.reset();
        m_state.reset();
        QApplication::setPalette(m_savedPalette);
        QCoreApplication::processEvents();
        AppStateFixture::TearDown();
    }

    AppState& state() { return *m_state; }

    void pair(const QString& userId = "user1")
    {
        state().setPairedUserId(userId);
        state().setIsPaired(true);
    }

    // Shows `view` as the content of a window that fits it and waits until it is on screen.
    template <typename V> V* host(V* view)
    {
        m_window = std::make_unique<ui::SceneWindow>(&m_environment, Qt::Window);
        view->setParent(m_window.get());
        m_window->setContent(view);
        m_window->setFitsContent(true);
        m_window->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(m_window.get()));
        settle();
        return view;
    }

    // Lets pending rebuilds run.
    static void settle() { drainEvents(); }

    static void goDark() { useDarkPalette(); }

    // The widgets of the view's current build named `name`.
    template <typename W = QWidget> static QList<W*> named(const ui::View& view, const QString& name)
    {
        return view.currentBody() ? view.currentBody()->findChildren<W*>(name) : QList<W*>();
    }
    template <typename W = QWidget> static W* one(const ui::View& view, const QString& name)
    {
        const QList<W*> found = named<W>(view, name);
        return found.size() == 1 ? found.first() : nullptr;
    }

    ui::SceneWindow* window() const { return m_window.get(); }
    const QStringList& openedWindows() const { return m_openedWindows; }

private:
    std::unique_ptr<AppState> m_state;
    ui::Environment m_environment;
    std::unique_ptr<ui::SceneWindow> m_window;
    QStringList m_openedWindows;
    QPalette m_savedPalette;
};

} // namespace testsupport
