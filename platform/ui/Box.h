#pragma once

#include "Shape.h"
#include "ShapeStyle.h"

#include <QMargins>
#include <QWidget>

#include <optional>

class QGridLayout;

namespace ui {

// One layer of modifiers around a single child: padding (margins), a frame, a background shape,
// a clip shape, a border drawn inside a shape's edge, and opacity. The background fills the whole
// layer, padding included; the clip applies to what the layer itself draws. Built by Modifier,
// which starts a new layer whenever the order of modifiers requires one.
class Box : public QWidget {
    Q_OBJECT

public:
    explicit Box(QWidget* content, QWidget* parent = nullptr);

    QWidget* content() const { return m_content; }

    // Whether `widget` takes all the length its container offers along `orientation`: its policy
    // expands, or it may grow and its layout holds something that expands (a spacer, a divider,
    // a maximum-width frame), as a stack with a spacer takes the whole width.
    static bool grows(const QWidget* widget, Qt::Orientation orientation);

    // Margins in the layout's terms: left is the leading edge, right the trailing one; in a
    // right-to-left layout they are laid out mirrored.
    void addMargins(const QMargins& margins);
    QMargins margins() const { return m_margins; }
    void setBackground(const ShapeStyle& style, const Shape& shape);
    void setClip(const Shape& shape);
    void setBorder(const ShapeStyle& style, qreal lineWidth, const Shape& shape);
    void setContentAlignment(Qt::Alignment alignment);
    // Multiplies the layer's opacity by `opacity`, as opacity modifiers in a row do.
    void setOpacity(qreal opacity);
    // Sets the layer's opacity to `opacity`, for a view whose opacity follows its state.
    void replaceOpacity(qreal opacity);

    bool hasBackground() const { return m_background.has_value(); }
    bool hasClip() const { return m_clip.has_value(); }
    bool hasBorder() const { return m_border.has_value(); }
    bool hasOpacity() const { return m_opacity.has_value(); }
    bool hasFrame() const { return m_hasFrame; }
    void markFrame() { m_hasFrame = true; }
    qreal opacity() const { return m_opacity.value_or(1.0); }

    // The colour the background is drawn in now (transparent when there is none).
    QColor backgroundColor() const;
    QColor borderColor() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    bool event(QEvent* event) override;

private:
    void applyMargins();

    struct Border {
        ShapeStyle style;
        qreal lineWidth;
        Shape shape;
    };
    QWidget* m_content;
    QGridLayout* m_layout;
    QMargins m_margins;
    std::optional<std::pair<ShapeStyle, Shape>> m_background;
    std::optional<Shape> m_clip;
    std::optional<Border> m_border;
    std::optional<qreal> m_opacity;
    bool m_hasFrame = false;
};

} // namespace ui
