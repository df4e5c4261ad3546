/*
 * Table-driven tests of VersionComparator::compare. Each ordering pair must compare below zero in
 * one direction and above zero in the other. Each equal pair must compare to zero in both
 * directions.
 */
#include "update/VersionComparator.h"

#include <gtest/gtest.h>

using update::VersionComparator;

namespace {

struct Ordering {
    const char* older;
    const char* newer;
};

// Lets gtest print a failing parameter as its two quoted versions rather than as raw struct bytes.
void PrintTo(const Ordering& o, std::ostream* os)
{
    *os << '"' << o.older << "\" < \"" << o.newer << '"';
}

class VersionOrdering : public testing::TestWithParam<Ordering> {};

TEST_P(VersionOrdering, OlderComesBeforeNewerBothWays)
{
    const QString older = QString::fromUtf8(GetParam().older);
    const QString newer = QString::fromUtf8(GetParam().newer);
    // Only the sign of compare is checked. Testing both directions catches a comparison that is
    // not antisymmetric.
    EXPECT_LT(VersionComparator::compare(older, newer), 0) << older.toStdString() << " < " << newer.toStdString();
    EXPECT_GT(VersionComparator::compare(newer, older), 0) << newer.toStdString() << " > " << older.toStdString();
}

// Parts compare as numbers (1.9 < 1.10), even past 64 bits. A suffix such as b1, -beta or rc1
// sorts before the bare release but after the previous one (1.9 < 2.0b1). Suffix numbers are
// numeric too (b2 < b10).
INSTANTIATE_TEST_SUITE_P(Table, VersionOrdering,
                         testing::Values(Ordering{"1.9", "1.10"}, Ordering{"1.0", "1.0.1"}, Ordering{"1", "2"},
                                         Ordering{"9", "10"}, Ordering{"1.2.9", "1.3"}, Ordering{"0.9.99", "1.0"},
                                         Ordering{"99999999999999999999", "100000000000000000000"},
                                         Ordering{"2.0b1", "2.0"}, Ordering{"2.0-beta", "2.0"},
                                         Ordering{"2.0b2", "2.0b10"}, Ordering{"2.0rc1", "2.0rc1a"},
                                         Ordering{"1.9", "2.0b1"}, Ordering{"abc", "1"}, Ordering{"", "0.1"},
                                         Ordering{"1.0.junk", "1.0"}));

struct Equal {
    const char* a;
    const char* b;
};

void PrintTo(const Equal& e, std::ostream* os)
{
    *os << '"' << e.a << "\" == \"" << e.b << '"';
}

class VersionEquality : public testing::TestWithParam<Equal> {};

TEST_P(VersionEquality, SameVersionBothWays)
{
    const QString a = QString::fromUtf8(GetParam().a);
    const QString b = QString::fromUtf8(GetParam().b);
    EXPECT_EQ(VersionComparator::compare(a, b), 0) << a.toStdString() << " == " << b.toStdString();
    EXPECT_EQ(VersionComparator::compare(b, a), 0) << b.toStdString() << " == " << a.toStdString();
}

// Trailing zero parts, leading zeros, surrounding spaces and suffix case leave a version
// unchanged. An empty string equals "0".
INSTANTIATE_TEST_SUITE_P(Table, VersionEquality,
                         testing::Values(Equal{"1.0", "1"}, Equal{"1.0.0", "1"}, Equal{"01.002", "1.2"},
                                         Equal{" 1.2 ", "1.2"}, Equal{"2.0B1", "2.0b1"}, Equal{"", "0"},
                                         Equal{"junk", "junk"}));

} // namespace
