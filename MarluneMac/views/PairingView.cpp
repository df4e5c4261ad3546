/*
 * Builds the pairing window's content and runs the connect flow. body() takes the AppState and a
 * dismiss action from the environment, builds the icon, instructions, code field and buttons once,
 * and keeps pointers to the controls. setCode, setIsLoading and setErrorMessage each store a value
 * and call applyState, which pushes the whole state into the controls. Connect starts a task that
 * awaits AppState::pair with the current code, then closes the window on success or shows the
 * error's text and enables the controls again.
 */
#include "views/PairingView.h"

#include "state/AppState.h"
#include "views/PairingCodeValidator.h"

#include "async/Task.h"
#include "foundation/Error.h"
#include "ui/Box.h"
#include "ui/Button.h"
#include "ui/Environment.h"
#include "ui/Localized.h"
#include "ui/Modifier.h"
#include "ui/ProgressIndicator.h"
#include "ui/ShapeView.h"
#include "ui/Stack.h"
#include "ui/SymbolView.h"
#include "ui/Text.h"
#include "ui/TextField.h"

namespace {

// The text of an error as a person reads it.
QString describe(const std::exception_ptr& failure)
{
    // Rethrowing picks the text by type: a foundation::Error gives its localized description,
    // another std::exception its what() read as UTF-8, anything else a fixed localized text.
    try {
        std::rethrow_exception(failure);
    } catch (const foundation::Error& error) {
        return error.localizedDescription();
    } catch (const std::exception& error) {
        return QString::fromUtf8(error.what());
    } catch (...) {
        return ui::localized("Unknown error");
    }
}

} // namespace

PairingView::PairingView(QWidget* parent) : ui::View(parent) {}

QString PairingView::sanitizeCode(const QString& text)
{
    // The moved cursor is not needed here and is discarded.
    int cursor = 0;
    return sanitizeCode(text, cursor);
}

QString PairingView::sanitizeCode(const QString& text, int& cursor)
{
    return PairingCodeValidator::sanitize(text, codeLength, cursor);
}

int PairingView::characterCount(const QString& text)
{
    return PairingCodeValidator::characterCount(text);
}

QWidget* PairingView::body()
{
    m_appState = ui::Environment::object<AppState>(this);
    // The QPointer makes a call after the view was destroyed do nothing.
    m_dismiss = [view = QPointer<PairingView>(this)] {
        if (view)
            ui::Environment::dismiss(view);
    };

    auto* root = ui::Stack::vertical(Qt::AlignHCenter, 28);
    root->add(headerIcon());
    root->add(instructions());
    root->add(codeEntry());
    root->add(buttons());
    // The first call after every control exists: Connect stays disabled until the code is
    // complete, and the error box is hidden.
    applyState();
    return ui::modify(root).padding(ui::edges::all, 32).frame(340, std::nullopt);
}

QWidget* PairingView::headerIcon()
{
    auto* icon = ui::Stack::layered();
    icon->add(ui::modify(new ui::ShapeView(ui::Shape::circle(), ui::Color::red().opacity(0.1))).frame(72, 72));
    icon->add(new ui::SymbolView(QStringLiteral("bolt.fill"), 30))->setStyle(ui::Color::red());
    return ui::modify(icon).padding(ui::Edge::Top, 8);
}

QWidget* PairingView::instructions()
{
    auto* column = ui::Stack::vertical(Qt::AlignHCenter, 8);
    column->add(ui::Text::localized("Connect with iPhone"))->setTextStyle(ui::TextStyle::Title3, ui::FontWeight::Bold);
    column
        ->add(ui::Text::styled(
            "Open Marlune on your iPhone,\ngo to Settings → **Connect Mac**\nand enter the displayed code."))
        ->setTextStyle(ui::TextStyle::Callout)
        .setStyle(ui::ShapeStyle::secondary())
        .setMultilineAlignment(Qt::AlignHCenter);
    return column;
}

QWidget* PairingView::codeEntry()
{
    auto* column = ui::Stack::vertical(Qt::AlignHCenter, 8);

    m_codeField = new ui::TextField(ui::localized("123 456"));
    m_codeField->setObjectName(QStringLiteral("codeField"));
    m_codeField->setAccessibleName(ui::localized("Pairing code"));
    m_codeField->setFont(ui::Font::system(32, ui::FontWeight::Bold, ui::FontDesign::Monospaced));
    m_codeField->setAlignment(Qt::AlignCenter);
    m_codeField->setFixedWidth(160);
    m_codeField->setValidator(new PairingCodeValidator(m_codeField));
    // Connected after this, so the initial text does not go through setCode.
    m_codeField->setText(m_code);
    // Each edit, already cleaned by the validator, reaches setCode, which stores it and updates
    // the Connect button.
    QObject::connect(m_codeField, &QLineEdit::textChanged, this, &PairingView::setCode);
    column->add(m_codeField);

    m_errorLine = new ui::Text;
    m_errorLine->setObjectName(QStringLiteral("errorLine"));
    m_errorLine->setTextStyle(ui::TextStyle::Caption)
        .setStyle(ui::Color::red())
        .setMultilineAlignment(Qt::AlignHCenter);
    m_errorLine->setWrapping(true);
    m_errorLine->setMaximumWidth(260);
    // applyState hides this box, not just the line, so no empty space remains when there is no
    // error.
    m_errorBox = column->add(ui::modify(m_errorLine).maxWidth(260));
    return column;
}

QWidget* PairingView::buttons()
{
    auto* row = ui::Stack::horizontal(Qt::AlignVCenter, 12);

    m_cancelButton = row->add(ui::Button::localized("Cancel"));
    m_cancelButton->setObjectName(QStringLiteral("cancelButton"));
    m_cancelButton->setKeyboardShortcut(QKeySequence(Qt::CTRL | Qt::Key_Escape));
    QObject::connect(m_cancelButton, &QAbstractButton::clicked, this, &PairingView::cancel);

    m_connectButton = row->add(new ui::Button(connectButtonLabel(), ui::Button::Style::BorderedProminent));
    m_connectButton->setObjectName(QStringLiteral("connectButton"));
    m_connectButton->setTint(ui::Color::red()).setKeyboardShortcut(QKeySequence(Qt::CTRL | Qt::Key_Return));
    QObject::connect(m_connectButton, &QAbstractButton::clicked, this, &PairingView::connectAction);
    return row;
}

QWidget* PairingView::connectButtonLabel()
{
    auto* label = ui::Stack::layered();
    // Hidden, not removed, while a call runs, so the button keeps its width.
    m_connectTitle = qobject_cast<ui::Box*>(
        label->add(ui::modify(ui::Text::localized("Connect")).frame(72, std::nullopt).opacity(1)));
    // Both layers share the 72-point frame, so the spinner takes the title's place without
    // resizing the button.
    m_connectProgress = label->add(ui::modify(new ui::ProgressIndicator(14)).frame(72, std::nullopt));
    return label;
}

void PairingView::cancel()
{
    // m_dismiss stays empty until body() has run.
    if (m_dismiss)
        m_dismiss();
}

void PairingView::connectAction()
{
    // The task holds only a QPointer, so it does nothing if the view is gone before it runs.
    async::Task::start([view = QPointer<PairingView>(this)](async::Task) { return runConnect(view); });
}

QCoro::Task<void> PairingView::runConnect(QPointer<PairingView> view)
{
    if (view)
        co_await view->connect();
}

QCoro::Task<void> PairingView::connect()
{
    // A second press that got in before the first call disabled the button joins nothing.
    if (m_isLoading)
        co_return;
    // Checked after the await to tell whether the view still exists.
    QPointer<PairingView> self(this);
    setIsLoading(true);
    setErrorMessage(std::nullopt);
    // Looked up here as well for a call that comes before body().
    if (!m_appState)
        m_appState = ui::Environment::object<AppState>(this);
    // Copies taken before the await, so nothing after it needs the view's members except through
    // `self`.
    const QPointer<AppState> appState = m_appState;
    const QString code = m_code;
    const std::function<void()> dismiss = m_dismiss;

    std::exception_ptr failure;
    // Without an AppState, no pairing happens and the flow ends in "Unknown error".
    if (appState) {
        try {
            QCoro::Task<void> pairing = appState->pair(code);
            co_await std::move(pairing);
        } catch (...) {
            failure = std::current_exception();
        }
    }
    // The window may have been closed meanwhile; the pairing went on regardless.
    if (!self)
        co_return;

    if (!failure && appState) {
        if (dismiss)
            dismiss();
        // Dismissing may close and destroy the window, so `self` is checked again before a member
        // is touched.
        if (self)
            setIsLoading(false);
        co_return;
    }
    // `failure` is null here only when there was no AppState.
    const QString message = failure ? describe(failure) : ui::localized("Unknown error");
    setErrorMessage(message);
    setIsLoading(false);
}

void PairingView::setCode(const QString& code)
{
    // Stops a loop: setText below emits textChanged, which calls setCode with the same text and
    // returns here.
    if (m_code == code)
        return;
    m_code = code;
    if (m_codeField && m_codeField->text() != code)
        m_codeField->setText(code);
    applyState();
}

void PairingView::setIsLoading(bool isLoading)
{
    if (m_isLoading == isLoading)
        return;
    // Remembered before disabling, since the disabled field loses its focus.
    if (isLoading && m_codeField)
        m_fieldHadFocus = m_codeField->hasFocus();
    m_isLoading = isLoading;
    applyState();
    // Disabling the field took its focus; after a failure the user goes on correcting the code.
    if (!isLoading && m_fieldHadFocus && m_codeField && isActiveWindow())
        m_codeField->setFocus();
}

void PairingView::setErrorMessage(const std::optional<QString>& message)
{
    // A repeated message changes nothing and does no update.
    if (m_errorMessage == message)
        return;
    m_errorMessage = message;
    applyState();
}

void PairingView::applyState()
{
    // Every control is created in the same build, so the field alone shows whether they exist.
    if (!m_codeField)
        return;
    m_codeField->setEnabled(!m_isLoading);
    m_cancelButton->setEnabled(!m_isLoading);
    // The validator keeps at most codeLength characters, so this holds only for a complete code.
    m_connectButton->setEnabled(!m_isLoading && characterCount(m_code) >= codeLength);
    m_connectTitle->replaceOpacity(m_isLoading ? 0 : 1);
    m_connectProgress->setVisible(m_isLoading);
    m_errorLine->setText(m_errorMessage.value_or(QString()));
    m_errorBox->setVisible(m_errorMessage.has_value());
}
