/*
 * Passes the text and cursor position to PairingView::sanitizeCode, keeps what it returns, and
 * always reports Acceptable.
 */
#include "PairingCodeValidator.h"

#include "PairingView.h"

PairingCodeValidator::PairingCodeValidator(QObject* parent) : QValidator(parent) {}

QValidator::State PairingCodeValidator::validate(QString& input, int& position) const
{
    input = PairingView::sanitizeCode(input, position);
    return Acceptable;
}
