/*
 * Checks that ui::ForEachStack reuses the entry of every key that stays, builds entries only for
 * new keys, drops those of removed keys and lays entries out in key order. The fixture's show()
 * hands the stack the keys, a builder that counts each entry it creates in `built`, and an updater
 * that marks a reused entry's text with an apostrophe. shown() reads the entries in the stack's
 * list order, and laidOut() reads them in the order of their vertical position.
 */
#include "ui/ForEachStack.h"
#include "ui/Text.h"

#include <QPointer>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// A list of labelled entries; counts how many it built.
class ForEachStackTest : public ::testing::Test {
protected:
    void show(const QStringList& keys)
    {
        // Judging by the expected texts, the builder runs only for keys without an entry, and the
        // updater runs only on kept ones. So "a" reads "a" after its first build and "a'" once
        // reused.
        list->setKeys(
            keys,
            [&](qsizetype i) {
                ++built;
                auto* text = new ui::Text(keys[i]);
                // Entries accept focus, so a test can check that a moved entry keeps the focus it
                // had.
                text->setFocusPolicy(Qt::TabFocus);
                return text;
            },
            [&](qsizetype i, QWidget* entry) { static_cast<ui::Text*>(entry)->setText(keys[i] + "'"); });
        // Lets queued work from setKeys run before a test reads positions or deletions.
        QCoreApplication::processEvents();
    }
    QStringList shown() const
    {
        QStringList texts;
        for (QWidget* entry : list->entries())
            texts.append(static_cast<ui::Text*>(entry)->text());
        return texts;
    }
    // The entries in the order the stack lays them out.
    QStringList laidOut() const
    {
        QList<QWidget*> entries = list->entries();
        // Sorting by y turns the entries into their visual order, so laidOut() == shown() proves
        // the layout follows the key order.
        std::sort(entries.begin(), entries.end(), [](QWidget* a, QWidget* b) { return a->y() < b->y(); });
        QStringList texts;
        for (QWidget* entry : entries)
            texts.append(static_cast<ui::Text*>(entry)->text());
        return texts;
    }

    QWidget window;
    // Parented to `window`, so it is destroyed with the fixture.
    ui::ForEachStack* list = new ui::ForEachStack(Qt::AlignLeft, 0, &window);
    int built = 0;
};

} // namespace

TEST_F(ForEachStackTest, KeepsTheEntriesOfKeysThatStayAndBuildsOnlyNewOnes)
{
    window.show();
    show({"a", "b", "c"});
    EXPECT_EQ(built, 3);
    // QPointer turns null once its entry is deleted, which is how the test sees removals.
    QPointer<QWidget> a = list->entry("a");
    QPointer<QWidget> c = list->entry("c");
    QPointer<QWidget> b = list->entry("b");
    b->setFocus();

    // A new key in front, one gone from the end: one entry built, one deleted, the rest moved.
    show({"new", "a", "b"});
    // 3 → 4: only "new" was built, while "a" and "b" kept their widgets.
    EXPECT_EQ(built, 4);
    EXPECT_EQ(list->entry("a"), a.data());
    EXPECT_EQ(list->entry("b"), b.data());
    // Waits, since the dropped entry may be deleted later rather than at once.
    QTRY_VERIFY(c.isNull());
    EXPECT_EQ(shown(), (QStringList{"new", "a'", "b'"}));
    EXPECT_EQ(laidOut(), shown());
    EXPECT_TRUE(b->hasFocus());

    // Reordered: nothing is built.
    show({"b", "new", "a"});
    EXPECT_EQ(built, 4);
    EXPECT_EQ(laidOut(), (QStringList{"b'", "new'", "a'"}));

    // An empty key list removes every entry.
    show({});
    EXPECT_TRUE(list->entries().isEmpty());
    QTRY_VERIFY(a.isNull() && b.isNull());
}

TEST_F(ForEachStackTest, ARepeatedKeyGetsAnEntryOfItsOwn)
{
    // Duplicates are not merged: {"x", "x", "y"} builds three entries. Reordering them to {"x",
    // "y", "x"} builds none and updates all three.
    show({"x", "x", "y"});
    EXPECT_EQ(list->entries().size(), 3);
    EXPECT_EQ(built, 3);
    show({"x", "y", "x"});
    EXPECT_EQ(built, 3);
    EXPECT_EQ(shown(), (QStringList{"x'", "y'", "x'"}));
}
