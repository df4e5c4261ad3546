#pragma once

#include "Shape.h"
#include "ShapeStyle.h"

#include <QWidget>

namespace ui {

// A shape filled with a style; it takes the size its frame gives it.
class ShapeView : public QWidget {
    Q_OBJECT

public:
    ShapeView(const Shape& shape, const ShapeStyle& fill, QWidget* parent = nullptr);

    QColor fillColor() const { return m_fill.resolve(this); }
    QSize sizeHint() const override { return {0, 0}; }

protected:
    void paintEvent(QPaintEvent* event) override;
    bool event(QEvent* event) override;

private:
    Shape m_shape;
    ShapeStyle m_fill;
};

} // namespace ui
