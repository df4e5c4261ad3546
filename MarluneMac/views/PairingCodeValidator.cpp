/*
 * Reduces pairing-code input to whole user-perceived characters that carry a Unicode numeric type,
 * at most a given number of them, and moves the edit cursor into the reduced text. The Clusters
 * walker splits the text with an ICU character break iterator, or scalar by scalar when ICU cannot
 * take the text. sanitize keeps the clusters whose first scalar is numeric, and validate writes
 * the result back into the field's input. characterCount walks the same clusters, so its count
 * agrees with what sanitize keeps.
 */
#include "views/PairingCodeValidator.h"

#include "views/PairingView.h"

#include <unicode/ubrk.h>
#include <unicode/uchar.h>
#include <unicode/utf16.h>

#include <limits>

namespace {

// The extended grapheme clusters of a text, one after the other. Where ICU cannot segment the
// text, every scalar (a surrogate pair together) counts as a character of its own.
class Clusters {
public:
    explicit Clusters(const QString& text) : m_text(text)
    {
        // ICU takes the length as int32_t; a longer text leaves m_iterator null, so next() falls
        // back to single scalars.
        if (text.size() > std::numeric_limits<int32_t>::max())
            return;
        UErrorCode status = U_ZERO_ERROR;
        // The iterator reads the string's own UTF-16 buffer, so `text` must outlive this object.
        m_iterator = ubrk_open(UBRK_CHARACTER, "", reinterpret_cast<const UChar*>(text.utf16()),
                               static_cast<int32_t>(text.size()), &status);
        // A failed open may still have allocated an iterator; it is closed so the fallback starts
        // from null without leaking.
        if (U_FAILURE(status)) {
            if (m_iterator)
                ubrk_close(m_iterator);
            m_iterator = nullptr;
        }
    }
    ~Clusters()
    {
        if (m_iterator)
            ubrk_close(m_iterator);
    }
    Clusters(const Clusters&) = delete;
    Clusters& operator=(const Clusters&) = delete;

    // Moves to the next cluster; false after the last one.
    bool next()
    {
        // Each cluster starts where the previous one ended; m_end begins at 0, so the first call
        // starts at 0.
        m_start = m_end;
        if (m_start >= m_text.size())
            return false;
        if (m_iterator) {
            const int32_t end = ubrk_following(m_iterator, static_cast<int32_t>(m_start));
            // With no boundary after m_start, the cluster runs to the end of the text.
            m_end = end == UBRK_DONE ? m_text.size() : end;
        } else {
            // A high surrogate followed by a low one is one scalar of two units; a lone surrogate
            // takes one unit.
            const bool isPair = m_text.at(m_start).isHighSurrogate() && m_start + 1 < m_text.size() &&
                                m_text.at(m_start + 1).isLowSurrogate();
            m_end = m_start + (isPair ? 2 : 1);
        }
        return true;
    }
    qsizetype start() const { return m_start; }
    qsizetype end() const { return m_end; }

    // The cluster's first scalar; a lone surrogate stands for itself.
    char32_t firstScalar() const
    {
        const char16_t first = m_text.at(m_start).unicode();
        // The pair is joined only if both units lie inside this cluster.
        if (QChar::isHighSurrogate(first) && m_start + 1 < m_end && m_text.at(m_start + 1).isLowSurrogate())
            return QChar::surrogateToUcs4(first, m_text.at(m_start + 1).unicode());
        return first;
    }

private:
    // A reference, so a Clusters must not outlive the string it was given, as in sanitize and
    // characterCount where it is local.
    const QString& m_text;
    UBreakIterator* m_iterator = nullptr;
    qsizetype m_start = 0;
    qsizetype m_end = 0;
};

bool representsNumber(char32_t scalar)
{
    // Letters and punctuation give U_NT_NONE; digits of any script pass.
    return u_getIntPropertyValue(static_cast<UChar32>(scalar), UCHAR_NUMERIC_TYPE) != U_NT_NONE;
}

} // namespace

PairingCodeValidator::PairingCodeValidator(QObject* parent) : QValidator(parent) {}

QValidator::State PairingCodeValidator::validate(QString& input, int& position) const
{
    // The text is replaced instead of rejected, so the result is always Acceptable and the moved
    // cursor goes back through `position`.
    input = sanitize(input, PairingView::codeLength, position);
    return Acceptable;
}

QString PairingCodeValidator::sanitize(const QString& text, int limit, int& cursor)
{
    QString result;
    int kept = 0;
    int resultCursor = 0;
    Clusters characters(text);
    while (characters.next()) {
        // Past the limit, clusters are still walked while they can move the cursor.
        if (kept < limit && representsNumber(characters.firstScalar())) {
            result += QStringView(text).sliced(characters.start(), characters.end() - characters.start());
            ++kept;
        }
        // For "1a2b3", limit 6, cursor 3: "1", "a" and "2" end at or before 3, so the cursor
        // becomes 2; the result is "123".
        if (characters.end() <= cursor)
            resultCursor = static_cast<int>(result.size());
        else if (kept >= limit)
            break; // nothing further is kept or moves the cursor
    }
    // A cursor of 0 stays 0, since no cluster ends at or before it.
    cursor = resultCursor;
    return result;
}

int PairingCodeValidator::characterCount(const QString& text)
{
    int count = 0;
    Clusters characters(text);
    // Every cluster counts, numeric or not.
    while (characters.next())
        ++count;
    return count;
}
