// The version comparator on any three texts: it must be an order, whatever the texts hold, or
// the newest release of a feed depends on the order of its items.

#include "FuzzInput.h"
#include "FuzzTarget.h"

#include "update/VersionComparator.h"

namespace {

int sign(int value)
{
    return value < 0 ? -1 : (value > 0 ? 1 : 0);
}

} // namespace

FUZZ_TARGET(VersionComparator)
{
    fuzz::Input input(data, size);
    // Mostly version-like texts: pieces of digits, dots, letters and signs; sometimes any code unit.
    const auto version = [&input] {
        QString text;
        const int pieces = static_cast<int>(input.below(8));
        for (int i = 0; i < pieces; ++i) {
            switch (input.below(6)) {
            case 0: text += QString::number(input.below(1000)); break;
            case 1: text += u'.'; break;
            case 2: text += QString(1, QChar(u'a' + input.below(3))); break;
            case 3: text += input.pick({u"-", u" ", u"0", u"00", u"rc", u"B", u"\u0663"}); break;
            case 4: text += QString(static_cast<int>(input.below(30)), u'9'); break;
            default: text += input.utf16(3); break;
            }
        }
        return text;
    };
    const QString a = version();
    const QString b = version();
    const QString c = version();
    using update::VersionComparator;
    const std::string shown = fuzz::show(a) + " | " + fuzz::show(b) + " | " + fuzz::show(c);

    FUZZ_CHECK_MSG(VersionComparator::compare(a, a) == 0, shown);
    const int ab = sign(VersionComparator::compare(a, b));
    const int bc = sign(VersionComparator::compare(b, c));
    const int ac = sign(VersionComparator::compare(a, c));
    FUZZ_CHECK_MSG(ab == -sign(VersionComparator::compare(b, a)), shown);
    FUZZ_CHECK_MSG(bc == -sign(VersionComparator::compare(c, b)), shown);
    // Transitive, for the order and for sameness.
    if (ab <= 0 && bc <= 0)
        FUZZ_CHECK_MSG(ac <= 0 && (ac < 0 || (ab == 0 && bc == 0)), shown);
    if (ab >= 0 && bc >= 0)
        FUZZ_CHECK_MSG(ac >= 0 && (ac > 0 || (ab == 0 && bc == 0)), shown);
    // Surrounding blanks do not change a version.
    FUZZ_CHECK_MSG(VersionComparator::compare(u' ' + a + u' ', a) == 0, shown);
}
