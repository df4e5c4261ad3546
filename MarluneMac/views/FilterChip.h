#pragma once

#include "ui/Color.h"

#include <QString>

#include <functional>

class QWidget;

namespace ui {
class Button;
}

// One chip of the menu-bar window's filter bar: a symbol and a text in a capsule, drawn in its
// accent colour when selected. The label is shown verbatim.
struct FilterChip {
    QString label;
    QString iconName;
    bool isSelected = false;
    ui::Color color = ui::Color::secondary();
    std::function<void()> action;

    // The chip as a plain button that runs `action`.
    ui::Button* body() const;
    // The capsule: symbol and text, paddings, background, foreground, clip and outline.
    QWidget* chipLabel() const;
    QWidget* iconAndText() const;
};
