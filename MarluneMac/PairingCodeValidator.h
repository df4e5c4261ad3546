#pragma once

#include <QValidator>

// Keeps the pairing code field clean as the user types or pastes: every new text is replaced by
// its sanitised form (PairingView::sanitizeCode) and the cursor moves with it. The field then
// never holds anything else, and setting the cleaned text back cannot start another round.
class PairingCodeValidator : public QValidator {
    Q_OBJECT

public:
    explicit PairingCodeValidator(QObject* parent = nullptr);

    State validate(QString& input, int& position) const override;
};
