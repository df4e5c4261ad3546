#pragma once

#include "state/AppState.h"

#include "ui/Image.h"
#include "ui/Scenes.h"

#include <memory>

// The application structure: it owns the one AppState of the process and declares the two
// scenes, the menu-bar extra and the pairing window, each with that AppState in its environment.
class MarluneMacApp {
public:
    // Creates the AppState, then configures the cloud client kit, then starts start-up
    // (AppState::initialize) in a task of its own.
    MarluneMacApp();
    ~MarluneMacApp();

    static constexpr const char* pairingWindowId = "pairing";

    AppState& appState() const { return *m_appState; }

    // Declares the scenes, in this order: the menu-bar extra, then the pairing window.
    void body(ui::Scenes& scenes);

    // The status item's label: the current webhook's symbol, primary while paired, secondary
    // otherwise.
    ui::Image menuBarLabel() const;
    QWidget* menuBarContent(QWidget* host) const;
    QWidget* pairingWindowContent(QWidget* host) const;

private:
    std::unique_ptr<AppState> m_appState;
};
