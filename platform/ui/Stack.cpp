/*
 * Builds stacks on two layouts: a StackLayout for vertical and horizontal stacks, and a
 * single-cell grid for layered ones, where every child shares cell (0, 0). StackLayout keeps the
 * usual box sizing until a child carrying a layout priority is added. From then on it computes
 * each child's length itself, shrinking by priority and growing towards maximums through
 * takeEvenly. Removing and clearing hide children and defer their deletion.
 */
#include "Stack.h"

#include "Divider.h"

#include <QBoxLayout>
#include <QGridLayout>
#include <QGuiApplication>
#include <QStyle>

#include <algorithm>
#include <functional>

namespace ui {

namespace {

int priorityOf(const QLayoutItem* item)
{
    const QWidget* widget = item->widget();
    // Children without the property, and items that are not widgets such as spacers, count as
    // priority 0.
    return widget ? widget->property(Stack::layoutPriorityProperty).toInt() : 0;
}

// Takes `amount` from `sizes` (no lower than `floors`), evenly among the entries `chosen` picks;
// returns what could not be taken.
int takeEvenly(QList<int>& sizes, const QList<int>& floors, const std::function<bool(qsizetype)>& chosen, int amount)
{
    while (amount > 0) {
        QList<qsizetype> open;
        for (qsizetype i = 0; i < sizes.size(); ++i)
            if (chosen(i) && sizes[i] > floors[i])
                open.append(i);
        if (open.isEmpty())
            break;
        // Each round splits what is left evenly, at least 1 each, over the entries that can still
        // give. Taking 10 from three entries takes 3 from each, then the remaining 1 from the
        // first in the next round.
        const int share = std::max<int>(1, amount / int(open.size()));
        for (qsizetype i : open) {
            const int taken = std::min({share, sizes[i] - floors[i], amount});
            sizes[i] -= taken;
            amount -= taken;
        }
    }
    return amount;
}

} // namespace

// A box layout that, once a child carries a layout priority, shares out a shortage of room by
// priority: the children of the lowest priority shrink towards their minimum first, then the
// next. Room to spare goes to the children that expand (all that may grow when none does).
class StackLayout : public QBoxLayout {
public:
    using QBoxLayout::QBoxLayout;

    bool hasPriorities = false;

    void setGeometry(const QRect& rect) override
    {
        if (!hasPriorities) {
            QBoxLayout::setGeometry(rect);
            return;
        }
        // Only the layout's own rectangle is recorded here; the base box placement is skipped
        // because every item is placed below.
        QLayout::setGeometry(rect);
        const bool horizontal = direction() == LeftToRight || direction() == RightToLeft;
        const auto along = [horizontal](const QSize& size) { return horizontal ? size.width() : size.height(); };
        const QRect area = contentsRect();

        QList<QLayoutItem*> items;
        for (int i = 0; i < count(); ++i)
            if (QLayoutItem* item = itemAt(i); !item->isEmpty())
                items.append(item);
        QList<int> sizes, minimums, maximums, priorities;
        QList<bool> expands;
        // Spacing between the visible items counts towards the length used: hints of 40, 60 and 50
        // with spacing 8 use 166, so a room of 150 is 16 short.
        int used = spacing() * std::max<int>(0, int(items.size()) - 1);
        for (QLayoutItem* item : items) {
            sizes.append(along(item->sizeHint()));
            minimums.append(along(item->minimumSize()));
            maximums.append(along(item->maximumSize()));
            priorities.append(priorityOf(item));
            expands.append(item->expandingDirections() & (horizontal ? Qt::Horizontal : Qt::Vertical));
            used += sizes.last();
        }
        const int room = horizontal ? area.width() : area.height();
        if (used > room) {
            QList<int> levels = priorities;
            std::sort(levels.begin(), levels.end());
            levels.erase(std::unique(levels.begin(), levels.end()), levels.end());
            int shortage = used - room;
            // Priorities are sorted ascending, so the lowest shrinks towards its minimums first
            // and the next level is touched only when that is not enough; whatever is still short
            // after every level is left at the children's minimums.
            for (int level : levels)
                shortage = takeEvenly(
                    sizes, minimums, [&](qsizetype i) { return priorities[i] == level; }, shortage);
        } else if (used < room) {
            // Growing is taking a negative amount, bounded by the maximums.
            QList<int> negated, ceilings;
            for (qsizetype i = 0; i < sizes.size(); ++i) {
                negated.append(-sizes[i]);
                // Negated, a size of 50 with a maximum of 80 becomes -50 with a floor of -80, so
                // taking from it grows the size by up to 30.
                ceilings.append(-maximums[i]);
            }
            const bool anyExpands = expands.contains(true);
            takeEvenly(
                negated, ceilings, [&](qsizetype i) { return !anyExpands || expands[i]; }, room - used);
            for (qsizetype i = 0; i < sizes.size(); ++i)
                sizes[i] = -negated[i];
        }

        const Qt::LayoutDirection textDirection =
            parentWidget() ? parentWidget()->layoutDirection() : QGuiApplication::layoutDirection();
        int position = horizontal ? area.left() : area.top();
        for (qsizetype i = 0; i < items.size(); ++i) {
            const QRect cell = horizontal ? QRect(position, area.top(), sizes[i], area.height())
                                          : QRect(area.left(), position, area.width(), sizes[i]);
            // In a right-to-left layout visualRect mirrors each cell within the area, so the first
            // child ends up on the right.
            items[i]->setGeometry(horizontal ? QStyle::visualRect(textDirection, area, cell) : cell);
            position += sizes[i] + spacing();
        }
    }
};

Stack* Stack::vertical(Qt::Alignment alignment, std::optional<int> spacing, QWidget* parent)
{
    // Only the horizontal part of the alignment applies, as it places children across a vertical
    // stack.
    return new Stack(Axis::Vertical, alignment & Qt::AlignHorizontal_Mask, spacing.value_or(defaultSpacing), parent);
}

Stack* Stack::horizontal(Qt::Alignment alignment, std::optional<int> spacing, QWidget* parent)
{
    return new Stack(Axis::Horizontal, alignment & Qt::AlignVertical_Mask, spacing.value_or(defaultSpacing), parent);
}

Stack* Stack::layered(Qt::Alignment alignment, QWidget* parent)
{
    return new Stack(Axis::Layered, alignment, 0, parent);
}

Stack::Stack(Axis axis, Qt::Alignment alignment, int spacing, QWidget* parent)
    : QWidget(parent), m_axis(axis), m_alignment(alignment)
{
    QLayout* layout = nullptr;
    if (axis == Axis::Layered) {
        m_grid = new QGridLayout(this);
        layout = m_grid;
    } else {
        m_box = new StackLayout(axis == Axis::Vertical ? QBoxLayout::TopToBottom : QBoxLayout::LeftToRight, this);
        layout = m_box;
    }
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(spacing);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
}

void Stack::addWidget(QWidget* child)
{
    if (m_grid) {
        // All layered children share the single cell, aligned as the stack is; raise keeps the
        // latest child drawn on top.
        m_grid->addWidget(child, 0, 0, m_alignment);
        child->raise();
        return;
    }
    m_box->addWidget(child, 0, alignmentFor(child));
    // The property must already be set when the child is added; once one child has it, the custom
    // placement stays on for this stack.
    if (child->property(layoutPriorityProperty).isValid())
        static_cast<StackLayout*>(m_box)->hasPriorities = true;
}

// A child that fills across the axis (a divider, a maximum-width frame, a stack with a spacer)
// ignores alignment.
Qt::Alignment Stack::alignmentFor(const QWidget* child) const
{
    const Qt::Orientation across = m_axis == Axis::Vertical ? Qt::Horizontal : Qt::Vertical;
    return Box::grows(child, across) ? Qt::Alignment() : m_alignment;
}

void Stack::insertWidget(int index, QWidget* child)
{
    Q_ASSERT(m_box);
    // A child already at the index is left alone; otherwise the index counts positions after the
    // child has been taken out.
    if (m_box->indexOf(child) == index)
        return;
    m_box->removeWidget(child);
    m_box->insertWidget(index, child, 0, alignmentFor(child));
}

QWidget* Stack::widgetAt(int index) const
{
    const QLayout* layout = m_box ? static_cast<QLayout*>(m_box) : m_grid;
    const QLayoutItem* item = layout->itemAt(index);
    return item ? item->widget() : nullptr;
}

void Stack::remove(QWidget* child)
{
    QLayout* layout = m_box ? static_cast<QLayout*>(m_box) : m_grid;
    layout->removeWidget(child);
    child->hide();
    // Out of the tree at once, so that no lookup finds it before it is deleted.
    child->setParent(nullptr);
    child->deleteLater();
}

void Stack::addSpacer(int minLength)
{
    if (m_axis == Axis::Vertical)
        m_box->addItem(new QSpacerItem(0, minLength, QSizePolicy::Minimum, QSizePolicy::Expanding));
    else if (m_axis == Axis::Horizontal)
        m_box->addItem(new QSpacerItem(minLength, 0, QSizePolicy::Expanding, QSizePolicy::Minimum));
}

Divider* Stack::addDivider()
{
    // The line runs across the axis, so a horizontal stack gets a vertical line.
    auto* divider = new Divider(m_axis == Axis::Horizontal ? Qt::Vertical : Qt::Horizontal);
    if (m_box)
        m_box->addWidget(divider);
    else
        m_grid->addWidget(divider, 0, 0);
    return divider;
}

void Stack::clear()
{
    QLayout* layout = m_box ? static_cast<QLayout*>(m_box) : m_grid;
    // Calling takeAt(0) until it returns null empties the layout; spacer items are deleted with
    // it, while widgets are hidden at once and deleted later.
    while (QLayoutItem* item = layout->takeAt(0)) {
        if (QWidget* widget = item->widget()) {
            widget->hide();
            widget->deleteLater();
        }
        delete item;
    }
}

int Stack::count() const
{
    return m_box ? m_box->count() : m_grid->count();
}

} // namespace ui
