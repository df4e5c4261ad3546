#pragma once

#include <QString>
#include <QStringView>

namespace update {

// Orders version texts the way people read them: component by component at the dots, numbers
// by value ("1.10" is newer than "1.9"), missing components as zero ("1.0" equals "1"). A
// component with text after its number ("2b1", "0-beta") comes before the bare number, and
// such texts compare among themselves naturally ("b2" before "b10"). Anything else, junk
// included, still gets a consistent order and never an error.
class VersionComparator {
public:
    // Negative when `a` is older than `b`, zero when they are the same version, positive when
    // `a` is newer.
    static int compare(QStringView a, QStringView b);
};

} // namespace update
