#pragma once

#include "Divider.h"
#include "Modifier.h"

#include <QWidget>

#include <optional>

class QBoxLayout;
class QGridLayout;

namespace ui {

// Vertical, horizontal and layered stacks. Children keep their own size and are aligned across
// the stack's axis; a child that grows across the axis fills it: one that takes the maximum width
// (or height), a divider, or a stack holding a spacer along that direction. A layered stack
// draws its children on top of each other, the first at the back. Where a stack runs short of
// room, children of lower layout priority (Modifier::layoutPriority, set before adding) give way
// first.
//
//     auto* column = ui::Stack::vertical(Qt::AlignLeft, 2);
//     column->add(new ui::Text(title));
//     column->addSpacer(8);
//     column->addDivider();
class Stack : public QWidget {
    Q_OBJECT

public:
    enum class Axis { Vertical, Horizontal, Layered };

    // The platform's default spacing between children, and the default minimum length of a spacer.
    static constexpr int defaultSpacing = 8;
    static constexpr int defaultSpacerLength = 8;
    // The dynamic property that holds a child's layout priority (Modifier::layoutPriority).
    static constexpr const char* layoutPriorityProperty = "ui.layoutPriority";

    // `alignment` places children across the axis (leading/centre/trailing in a vertical stack,
    // top/centre/bottom in a horizontal one, both in a layered one).
    static Stack* vertical(Qt::Alignment alignment = Qt::AlignHCenter, std::optional<int> spacing = std::nullopt,
                           QWidget* parent = nullptr);
    static Stack* horizontal(Qt::Alignment alignment = Qt::AlignVCenter, std::optional<int> spacing = std::nullopt,
                             QWidget* parent = nullptr);
    static Stack* layered(Qt::Alignment alignment = Qt::AlignCenter, QWidget* parent = nullptr);

    Stack(Axis axis, Qt::Alignment alignment, int spacing, QWidget* parent = nullptr);

    // Appends a child (taking ownership) and returns it.
    template <typename W> W* add(W* child)
    {
        addWidget(child);
        return child;
    }
    // Appends a modified view: its outermost layer.
    QWidget* add(const Modifier& modified)
    {
        addWidget(modified.widget());
        return modified.widget();
    }
    // A flexible empty space along the axis, at least `minLength` long.
    void addSpacer(int minLength = defaultSpacerLength);
    // A separator line across the stack.
    Divider* addDivider();
    // Removes and deletes one child, or every child.
    void remove(QWidget* child);
    void clear();

    Axis axis() const { return m_axis; }
    Qt::Alignment stackAlignment() const { return m_alignment; }
    int count() const;

protected:
    // Puts `child` at `index` (moving it there when it is already in the stack).
    void insertWidget(int index, QWidget* child);
    QWidget* widgetAt(int index) const;

private:
    void addWidget(QWidget* child);
    Qt::Alignment alignmentFor(const QWidget* child) const;

    Axis m_axis;
    Qt::Alignment m_alignment;
    QBoxLayout* m_box = nullptr;
    QGridLayout* m_grid = nullptr;
};

} // namespace ui
