#pragma once

#include "ui/View.h"

#include <QCoroTask>
#include <QPointer>
#include <QString>

#include <functional>
#include <optional>

class AppState;
namespace ui {
class Box;
class Button;
class Text;
class TextField;
} // namespace ui

// The content of the pairing window: the user types the six-digit code the phone shows and
// presses Connect. Success closes the window; a failure shows the error's text in red under the
// field and leaves the code in place for another try.
//
// The state object and the dismiss action come from the window's environment. The tree is built
// once; changes of the view's own state update it in place, so the field keeps its focus and
// cursor while the user types.
class PairingView : public ui::View {
    Q_OBJECT

public:
    // The number of characters a code has.
    static constexpr int codeLength = 6;

    explicit PairingView(QWidget* parent = nullptr);

    // Keeps the characters of `text` that represent a number (whole user-perceived characters,
    // kept as they are) and of those the first six.
    static QString sanitizeCode(const QString& text);
    // The same, for an edit: `cursor` (a position in `text`) moves to the matching place in the
    // result.
    static QString sanitizeCode(const QString& text, int& cursor);
    // User-perceived characters in `text`.
    static int characterCount(const QString& text);

    const QString& code() const { return m_code; }
    bool isLoading() const { return m_isLoading; }
    const std::optional<QString>& errorMessage() const { return m_errorMessage; }

    // Closes the window; nothing else.
    void cancel();
    // Starts the connect flow as a main-thread task of its own.
    void connectAction();
    // The connect flow: pairs with the current code, then closes the window or shows the error.
    QCoro::Task<void> connect();

    // The controls, for tests (null before the first build).
    ui::TextField* codeField() const { return m_codeField; }
    ui::Button* cancelButton() const { return m_cancelButton; }
    ui::Button* connectButton() const { return m_connectButton; }
    ui::Text* errorLine() const { return m_errorLine; }

protected:
    QWidget* body() override;

private:
    static QCoro::Task<void> runConnect(QPointer<PairingView> view);

    QWidget* headerIcon();
    QWidget* instructions();
    QWidget* codeEntry();
    QWidget* buttons();
    QWidget* connectButtonLabel();

    void setCode(const QString& code);
    void setIsLoading(bool isLoading);
    void setErrorMessage(const std::optional<QString>& message);
    // Shows the current state in the controls.
    void applyState();

    QPointer<AppState> m_appState;
    std::function<void()> m_dismiss;
    QString m_code;
    bool m_isLoading = false;
    std::optional<QString> m_errorMessage;

    ui::TextField* m_codeField = nullptr;
    ui::Text* m_errorLine = nullptr;
    QWidget* m_errorBox = nullptr;
    ui::Button* m_cancelButton = nullptr;
    ui::Button* m_connectButton = nullptr;
    ui::Box* m_connectTitle = nullptr;
    QWidget* m_connectProgress = nullptr;
    bool m_fieldHadFocus = false;
};
