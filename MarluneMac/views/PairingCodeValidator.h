#pragma once

#include <QString>
#include <QValidator>

// Keeps the pairing code field clean as the user types or pastes: every new text is replaced by
// its sanitised form and the cursor moves with it. The field then never holds anything else,
// and setting the cleaned text back cannot start another round.
//
// Characters are user-perceived characters (extended grapheme clusters, by ICU's rules, which
// never split a surrogate pair). A character represents a number when its own first scalar has
// a Unicode numeric type (decimal, digit or numeric).
class PairingCodeValidator : public QValidator {
    Q_OBJECT

public:
    explicit PairingCodeValidator(QObject* parent = nullptr);

    State validate(QString& input, int& position) const override;

    // Keeps the characters of `text` that represent a number, whole and as they are, and of
    // those the first `limit`. `cursor` (a position in `text`) moves to the matching place in
    // the result: after the kept characters that ended before it.
    static QString sanitize(const QString& text, int limit, int& cursor);
    // User-perceived characters in `text`, counted as sanitize() walks them.
    static int characterCount(const QString& text);
};
