#include "Stack.h"

#include "Divider.h"

#include <QBoxLayout>
#include <QGridLayout>

namespace ui {

Stack* Stack::vertical(Qt::Alignment alignment, std::optional<int> spacing, QWidget* parent)
{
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
        m_box = new QBoxLayout(axis == Axis::Vertical ? QBoxLayout::TopToBottom : QBoxLayout::LeftToRight, this);
        layout = m_box;
    }
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(spacing);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
}

void Stack::addWidget(QWidget* child)
{
    if (m_grid) {
        m_grid->addWidget(child, 0, 0, m_alignment);
        child->raise();
        return;
    }
    // A child that fills across the axis (a divider, a maximum-width frame, a stack with a
    // spacer) ignores alignment.
    const Qt::Orientation across = m_axis == Axis::Vertical ? Qt::Horizontal : Qt::Vertical;
    m_box->addWidget(child, 0, Box::grows(child, across) ? Qt::Alignment() : m_alignment);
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
