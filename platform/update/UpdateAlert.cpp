/*
 * Builds a small non-modal dialog from two plain-text labels, a hidden busy bar and a
 * right-aligned row of buttons. Each button runs its action and then closes the dialog, which
 * deletes it.
 */
#include "update/UpdateAlert.h"

#include <QFont>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

namespace update {

namespace {

QLabel* makeLabel(const QString& text, const QString& objectName, QWidget* parent)
{
    auto* label = new QLabel(parent);
    label->setObjectName(objectName);
    // Plain text keeps markup in feed-supplied titles and error texts from being rendered as rich
    // text.
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    label->setText(text);
    return label;
}

} // namespace

UpdateAlert::UpdateAlert(const QString& messageText, const QString& informativeText, QWidget* parent)
    : QDialog(parent), m_message(makeLabel(messageText, QStringLiteral("messageText"), this)),
      m_informative(makeLabel(informativeText, QStringLiteral("informativeText"), this)),
      m_progress(new QProgressBar(this)), m_buttons(new QHBoxLayout)
{
    setObjectName(QStringLiteral("updateAlert"));
    setWindowTitle(tr("Software Update"));
    setModal(false);
    setWindowModality(Qt::NonModal);
    setAttribute(Qt::WA_DeleteOnClose);

    QFont bold = m_message->font();
    bold.setBold(true);
    m_message->setFont(bold);
    m_informative->setVisible(!informativeText.isEmpty());

    m_progress->setObjectName(QStringLiteral("progress"));
    // A range of 0 to 0 makes the bar an indeterminate busy indicator.
    m_progress->setRange(0, 0);
    m_progress->setTextVisible(false);
    m_progress->setVisible(false);

    // The stretch pushes the buttons to the right and is the row's first item, which addButton
    // relies on.
    m_buttons->addStretch(1);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_message);
    layout->addWidget(m_informative);
    layout->addWidget(m_progress);
    layout->addLayout(m_buttons);
    setMinimumWidth(360);
}

QString UpdateAlert::messageText() const
{
    return m_message->text();
}

QString UpdateAlert::informativeText() const
{
    return m_informative->text();
}

QPushButton* UpdateAlert::addButton(const QString& text, const QString& objectName, std::function<void()> action)
{
    auto* button = new QPushButton(text, this);
    button->setObjectName(objectName);
    // Before the first button the row holds only the stretch, so count() is 1 then. In the
    // checking alert, this makes Cancel the default.
    if (m_buttons->count() == 1)
        button->setDefault(true);
    m_buttons->addWidget(button);
    connect(button, &QPushButton::clicked, this, [this, action = std::move(action)] {
        if (action)
            action();
        // The action runs before close(), since closing with WA_DeleteOnClose deletes the dialog.
        close();
    });
    return button;
}

void UpdateAlert::setShowsProgress(bool showsProgress)
{
    m_progress->setVisible(showsProgress);
}

} // namespace update
