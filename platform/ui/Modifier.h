#pragma once

#include "Box.h"

#include <QWidget>

#include <optional>

namespace ui {

// Edges for padding.
enum class Edge { Top = 1, Leading = 2, Bottom = 4, Trailing = 8 };
Q_DECLARE_FLAGS(Edges, Edge)
Q_DECLARE_OPERATORS_FOR_FLAGS(Edges)
namespace edges {
constexpr Edges horizontal = Edges(int(Edge::Leading) | int(Edge::Trailing));
constexpr Edges vertical = Edges(int(Edge::Top) | int(Edge::Bottom));
constexpr Edges all = Edges(15);
} // namespace edges

// Modifiers applied to a view in the order written, the first innermost:
//
//     QWidget* chip = ui::modify(row)
//         .padding(ui::edges::horizontal, 10)
//         .padding(ui::edges::vertical, 5)
//         .background(ui::Color::red().opacity(0.15))
//         .foreground(ui::Color::red())
//         .clipShape(ui::Shape::capsule())
//         .border(ui::Color::red().opacity(0.3), 1, ui::Shape::capsule());
//
// A padding after a background pads outside it, a background after a frame fills the frame, and
// so on: each modifier wraps what came before whenever sharing a layer would change the result.
class Modifier {
public:
    explicit Modifier(QWidget* content) : m_outer(content) {}

    Modifier& padding(Edges edges, int length);
    Modifier& padding(int length) { return padding(edges::all, length); }
    // A fixed width and/or height; the content is placed by `alignment` inside it.
    Modifier& frame(std::optional<int> width, std::optional<int> height, Qt::Alignment alignment = Qt::AlignCenter);
    // The largest width/height; `infinity` takes all the space the container offers.
    Modifier& maxWidth(int width, Qt::Alignment alignment = Qt::AlignCenter);
    Modifier& maxHeight(int height);
    static constexpr int infinity = QWIDGETSIZE_MAX;
    Modifier& background(const ShapeStyle& style, const Shape& shape = Shape::rectangle());
    // The foreground that texts and symbols inside inherit.
    Modifier& foreground(const ShapeStyle& style);
    Modifier& clipShape(const Shape& shape);
    // An outline of `lineWidth` drawn inside the shape's edge, over the content.
    Modifier& border(const ShapeStyle& style, qreal lineWidth, const Shape& shape);
    Modifier& opacity(qreal opacity);
    // A plain-text tooltip.
    Modifier& help(const QString& text);
    // Where a stack runs short of room, children of lower priority give way (down to their
    // minimum) before those of higher priority do. The default is 0.
    Modifier& layoutPriority(int priority);

    QWidget* widget() const { return m_outer; }
    operator QWidget*() const { return m_outer; } // NOLINT: a modified view is a view

private:
    enum class Need { Margins, Frame, Background, Clip, Border, Opacity };
    Box* layerFor(Need need);
    Box* wrap();

    QWidget* m_outer;
};

inline Modifier modify(QWidget* content)
{
    return Modifier(content);
}

} // namespace ui
