#include "foundation/Text.h"

namespace foundation {

namespace {
bool isPlainAscii(const QString& s)
{
    for (QChar c : s)
        if (c.unicode() >= 0x80)
            return false;
    return true;
}
} // namespace

QString normalizedText(const QString& text)
{
    // ASCII text is already in normal form.
    return isPlainAscii(text) ? text : text.normalized(QString::NormalizationForm_C);
}

bool textEqual(const QString& a, const QString& b)
{
    if (a == b)
        return true;
    // ASCII text is already in normal form: different code units mean different texts.
    if (isPlainAscii(a) && isPlainAscii(b))
        return false;
    return normalizedText(a) == normalizedText(b);
}

bool optionalTextEqual(const std::optional<QString>& a, const std::optional<QString>& b)
{
    if (a.has_value() != b.has_value())
        return false;
    return !a || textEqual(*a, *b);
}

} // namespace foundation
