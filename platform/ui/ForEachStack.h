#pragma once

#include "Stack.h"

#include <QHash>
#include <QStringList>

#include <functional>

namespace ui {

// A vertical stack of entries identified by keys, for a list whose items come, go and move: a new
// list of keys keeps the entry of every key that stays (moved to its new place, with all it holds:
// focus, what it built), builds entries for new keys only, and deletes those whose key went.
// A key that repeats identifies its second and later entries by their count.
//
//     list->setKeys(ids, [&](qsizetype i) { return new RowView(items[i]); },
//                   [&](qsizetype i, QWidget* row) { static_cast<RowView*>(row)->setItem(items[i]); });
class ForEachStack : public Stack {
    Q_OBJECT

public:
    explicit ForEachStack(Qt::Alignment alignment = Qt::AlignHCenter, int spacing = 0, QWidget* parent = nullptr);

    using Builder = std::function<QWidget*(qsizetype index)>;
    using Updater = std::function<void(qsizetype index, QWidget* entry)>;
    // One entry per key, in order: `build(i)` makes the entry of `keys[i]` when there is none yet,
    // `update(i, entry)` brings a kept entry up to date.
    void setKeys(const QStringList& keys, const Builder& build, const Updater& update = {});

    // The entry of a key (the first one of a key that repeats), or null.
    QWidget* entry(const QString& key) const { return m_entries.value(key); }
    // The entries in order.
    QList<QWidget*> entries() const;

private:
    QStringList m_keys;
    QHash<QString, QWidget*> m_entries;
};

} // namespace ui
