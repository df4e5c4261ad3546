// The pairing code sanitiser on any text the field may receive (typed, pasted, lone halves of
// surrogate pairs included), with the cursor anywhere in it.

#include "FuzzInput.h"
#include "FuzzTarget.h"

#include "views/PairingCodeValidator.h"
#include "views/PairingView.h"

namespace {

// Whether `part` is `whole` with some code units left out.
bool isSubsequence(const QString& part, const QString& whole)
{
    qsizetype i = 0;
    for (qsizetype j = 0; i < part.size() && j < whole.size(); ++j)
        if (part.at(i) == whole.at(j))
            ++i;
    return i == part.size();
}

bool isAscii(const QString& text)
{
    for (QChar c : text)
        if (c.unicode() >= 0x80)
            return false;
    return true;
}

} // namespace

FUZZ_TARGET(PairingCode)
{
    fuzz::Input input(data, size);
    const QString text = input.utf16(4096);
    int cursor = static_cast<int>(input.below(static_cast<std::uint32_t>(text.size()) + 1));
    const int cursorBefore = cursor;
    const int limit = PairingView::codeLength;

    const QString kept = PairingCodeValidator::sanitize(text, limit, cursor);
    const std::string shown = fuzz::show(text) + " -> " + fuzz::show(kept);
    FUZZ_CHECK_MSG(!fuzz::hasLoneSurrogate(kept), shown);
    FUZZ_CHECK_MSG(PairingCodeValidator::characterCount(kept) <= limit, shown);
    FUZZ_CHECK_MSG(isSubsequence(kept, text), shown);
    FUZZ_CHECK_MSG(cursor >= 0 && cursor <= kept.size(), shown);
    // The cursor never sits between the halves of a pair.
    FUZZ_CHECK_MSG(cursor == 0 || cursor == kept.size() || !kept.at(cursor).isLowSurrogate(), shown);

    // Cleaning is stable, and the count of what was kept is the count of its characters: the
    // text cleaned again keeps all of them.
    int again = 0;
    FUZZ_CHECK_MSG(PairingCodeValidator::sanitize(kept, limit, again) == kept, shown);
    int end = static_cast<int>(kept.size());
    FUZZ_CHECK_MSG(PairingCodeValidator::sanitize(kept, limit, end) == kept && end == kept.size(), shown);

    // ASCII has one obvious answer: the first six digits.
    if (isAscii(text)) {
        QString digits;
        for (QChar c : text)
            if (c >= u'0' && c <= u'9' && digits.size() < limit)
                digits += c;
        FUZZ_CHECK_MSG(kept == digits, shown);
    }

    // The field's validator does the same.
    PairingCodeValidator validator;
    QString edited = text;
    int position = cursorBefore;
    validator.validate(edited, position);
    FUZZ_CHECK_MSG(edited == kept && position == cursor, shown);
}
