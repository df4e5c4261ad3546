#include "update/VersionComparator.h"

#include <QList>

namespace update {

namespace {

int sign(qsizetype value)
{
    return value < 0 ? -1 : (value > 0 ? 1 : 0);
}

// Compares two runs of ASCII digits by value, however long they are.
int compareDigits(QStringView a, QStringView b)
{
    while (a.size() > 1 && a.front() == u'0')
        a = a.mid(1);
    while (b.size() > 1 && b.front() == u'0')
        b = b.mid(1);
    if (a.isEmpty())
        a = u"0";
    if (b.isEmpty())
        b = u"0";
    if (a.size() != b.size())
        return sign(a.size() - b.size());
    return sign(a.compare(b));
}

bool isDigit(QChar c)
{
    return c >= u'0' && c <= u'9';
}

qsizetype digitRunLength(QStringView text)
{
    qsizetype n = 0;
    while (n < text.size() && isDigit(text[n]))
        ++n;
    return n;
}

// Natural order of two suffixes: runs of digits by value, other runs without regard to case.
int compareNatural(QStringView a, QStringView b)
{
    while (!a.isEmpty() && !b.isEmpty()) {
        const qsizetype digitsA = digitRunLength(a);
        const qsizetype digitsB = digitRunLength(b);
        if (digitsA > 0 && digitsB > 0) {
            if (const int c = compareDigits(a.left(digitsA), b.left(digitsB)))
                return c;
            a = a.mid(digitsA);
            b = b.mid(digitsB);
            continue;
        }
        if (digitsA > 0 || digitsB > 0)
            return digitsA > 0 ? 1 : -1; // a number sorts after text at the same place
        qsizetype textA = 0;
        while (textA < a.size() && !isDigit(a[textA]))
            ++textA;
        qsizetype textB = 0;
        while (textB < b.size() && !isDigit(b[textB]))
            ++textB;
        if (const int c = a.left(textA).compare(b.left(textB), Qt::CaseInsensitive))
            return sign(c);
        a = a.mid(textA);
        b = b.mid(textB);
    }
    return sign(a.size() - b.size()); // "rc1" before "rc1a"
}

int compareComponents(QStringView a, QStringView b)
{
    const qsizetype digitsA = digitRunLength(a);
    const qsizetype digitsB = digitRunLength(b);
    if (const int c = compareDigits(a.left(digitsA), b.left(digitsB)))
        return c;
    const QStringView suffixA = a.mid(digitsA);
    const QStringView suffixB = b.mid(digitsB);
    // A bare number is the release; text after it marks something that comes before it.
    if (suffixA.isEmpty() || suffixB.isEmpty())
        return suffixA.isEmpty() ? (suffixB.isEmpty() ? 0 : 1) : -1;
    return compareNatural(suffixA, suffixB);
}

} // namespace

int VersionComparator::compare(QStringView a, QStringView b)
{
    const QList<QStringView> partsA = a.trimmed().split(u'.');
    const QList<QStringView> partsB = b.trimmed().split(u'.');
    const qsizetype count = std::max(partsA.size(), partsB.size());
    for (qsizetype i = 0; i < count; ++i) {
        const QStringView partA = i < partsA.size() ? partsA[i] : QStringView(u"0");
        const QStringView partB = i < partsB.size() ? partsB[i] : QStringView(u"0");
        if (const int c = compareComponents(partA, partB))
            return c;
    }
    return 0;
}

} // namespace update
