#pragma once

#include <QDialog>
#include <QString>

#include <functional>

class QLabel;
class QHBoxLayout;
class QProgressBar;
class QPushButton;

namespace update {

// The updater's own small window: a bold message, an informative line, an optional busy bar
// and a row of buttons. It is never modal and deletes itself when closed; every text is shown
// as plain text.
class UpdateAlert : public QDialog {
    Q_OBJECT
public:
    UpdateAlert(const QString& messageText, const QString& informativeText, QWidget* parent = nullptr);

    QString messageText() const;
    QString informativeText() const;

    // Adds a button at the right end of the row. Clicking it runs `action` (when given) and
    // closes the alert. The first button added is the default one.
    QPushButton* addButton(const QString& text, const QString& objectName, std::function<void()> action = {});
    // Shows an indeterminate busy bar under the texts.
    void setShowsProgress(bool showsProgress);

private:
    QLabel* m_message;
    QLabel* m_informative;
    QProgressBar* m_progress;
    QHBoxLayout* m_buttons;
};

} // namespace update
