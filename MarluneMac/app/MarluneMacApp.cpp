#include "app/MarluneMacApp.h"

#include "views/MenuBarView.h"
#include "views/PairingView.h"

#include "async/Task.h"
#include "firebase/kit/FirebaseKit.h"
#include "ui/Localized.h"

#include <QPointer>

namespace {
QCoro::Task<void> runStartUp(QPointer<AppState> state)
{
    if (state)
        co_await state->initialize();
}
} // namespace

MarluneMacApp::MarluneMacApp() : m_appState(std::make_unique<AppState>())
{
    firebase::configureKit();
    // Start-up begins at launch, in a main-thread task of its own, so that a run started at
    // login listens and notifies before the menu-bar window is ever shown; the window's own
    // call then returns at once.
    async::Task::start([state = QPointer<AppState>(m_appState.get())](async::Task) { return runStartUp(state); });
}

MarluneMacApp::~MarluneMacApp() = default;

void MarluneMacApp::body(ui::Scenes& scenes)
{
    ui::MenuBarExtra& menuBar =
        scenes.menuBarExtra([this](QWidget* host) { return menuBarContent(host); }, [this] { return menuBarLabel(); });
    menuBar.environment().setObject(m_appState.get());
    // The label reads isPaired and, through menuBarIconName, the current webhook.
    const auto redrawLabel = [&menuBar] { menuBar.invalidateLabel(); };
    QObject::connect(m_appState.get(), &AppState::isPairedChanged, &menuBar, redrawLabel);
    QObject::connect(m_appState.get(), &AppState::currentWebhookChanged, &menuBar, redrawLabel);

    ui::WindowScene& pairing = scenes.window(ui::localized("Connect with iPhone"), QString::fromLatin1(pairingWindowId),
                                             [this](QWidget* host) { return pairingWindowContent(host); });
    pairing.environment().setObject(m_appState.get());
    pairing.windowStyle(ui::WindowScene::WindowStyle::HiddenTitleBar)
        .windowResizability(ui::WindowScene::Resizability::ContentSize)
        .defaultSize(QSize(340, 380));
}

ui::Image MarluneMacApp::menuBarLabel() const
{
    return ui::Image::system(m_appState->menuBarIconName())
        .renderingMode(ui::SymbolRenderingMode::Hierarchical)
        .foregroundColor(m_appState->isPaired() ? ui::Color::primary() : ui::Color::secondary());
}

QWidget* MarluneMacApp::menuBarContent(QWidget* host) const
{
    return new MenuBarView(host);
}

QWidget* MarluneMacApp::pairingWindowContent(QWidget* host) const
{
    return new PairingView(host);
}
