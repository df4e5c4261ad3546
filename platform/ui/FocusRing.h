#pragma once

#include "Shape.h"

#include <QPointer>
#include <QWidget>

namespace ui {

// The ring that shows which control has the keyboard focus, following the control's shape at a
// gap of `outset` (0: inside its edge). It is drawn over the window, so that it
// may reach past the containers the control sits in; a scroll view that holds the control cuts
// it where it cuts the control. It shows while the user moves with the keyboard (from a key
// press until the next press of the pointer or a window's activation), when the focus came from
// the keyboard or the application; never when a window took it back on activation or a click
// gave it.
//
//     ui::FocusRing::attach(button, ui::Shape::capsule(), 3);
class FocusRing : public QWidget {
    Q_OBJECT

public:
    static constexpr qreal lineWidth = 2;

    // Shows a ring around `control`, whose outline is `shape`, whenever it has the focus (again:
    // changes the shape).
    static void attach(QWidget* control, const Shape& shape, int outset);
    // The ring shown around `control` now, or null.
    static FocusRing* of(const QWidget* control);

    // The ring's full extent in the window (before any scroll view cuts it).
    QRect extent() const { return m_extent; }
    const Shape& shape() const { return m_shape; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    class Tracker;
    FocusRing(QWidget* control, const Shape& shape, int outset);
    void follow();

    QPointer<QWidget> m_control;
    Shape m_shape;
    int m_outset;
    QRect m_extent;
};

} // namespace ui
