/*
 * Reconciles a keyed list of child widgets: setKeys makes the keys unique, reuses and updates the
 * entry of each key that stays or builds one, removes the entries of keys that went, then inserts
 * each entry at its index wherever it differs.
 */
#include "ForEachStack.h"

namespace ui {

ForEachStack::ForEachStack(Qt::Alignment alignment, int spacing, QWidget* parent)
    : Stack(Axis::Vertical, alignment & Qt::AlignHorizontal_Mask, spacing, parent)
{}

void ForEachStack::setKeys(const QStringList& keys, const Builder& build, const Updater& update)
{
    QStringList unique;
    unique.reserve(keys.size());
    QHash<QString, int> seen;
    for (const QString& key : keys) {
        // Repeats get a NUL and their count, so the keys a, b, a become a, b and a followed by NUL
        // and 1.
        const int repeat = seen[key]++;
        unique.append(repeat == 0 ? key : key + QChar(0) + QString::number(repeat));
    }

    QHash<QString, QWidget*> kept;
    QList<QWidget*> order;
    order.reserve(unique.size());
    for (qsizetype i = 0; i < unique.size(); ++i) {
        // Taking each entry out of the old map leaves only the entries whose key went, which the
        // loop below removes.
        QWidget* entry = m_entries.take(unique[i]);
        if (entry && update)
            update(i, entry);
        else if (!entry)
            entry = build(i);
        kept.insert(unique[i], entry);
        order.append(entry);
    }
    for (QWidget* gone : std::as_const(m_entries))
        remove(gone);
    m_entries = std::move(kept);
    m_keys = std::move(unique);
    for (qsizetype i = 0; i < order.size(); ++i) {
        if (widgetAt(int(i)) == order[i])
            continue;
        const bool isNew = order[i]->parentWidget() != this;
        insertWidget(int(i), order[i]);
        // Shown at once (Qt would show it after the next event), so that the stack is laid out
        // once, with it.
        if (isNew && isVisible())
            order[i]->show();
    }
}

QList<QWidget*> ForEachStack::entries() const
{
    QList<QWidget*> list;
    for (const QString& key : m_keys)
        list.append(m_entries.value(key));
    return list;
}

} // namespace ui
