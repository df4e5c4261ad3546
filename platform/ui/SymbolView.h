#pragma once

#include "ShapeStyle.h"

#include <QWidget>

#include <optional>

namespace ui {

// A system symbol drawn at a point size in a style (the inherited foreground when none is set).
// Symbols are drawn in hierarchical rendering: one layer, in the style's colour.
class SymbolView : public QWidget {
    Q_OBJECT

public:
    explicit SymbolView(const QString& name, qreal pointSize = 13, QWidget* parent = nullptr);

    SymbolView& setName(const QString& name);
    SymbolView& setPointSize(qreal pointSize);
    SymbolView& setStyle(const ShapeStyle& style);

    const QString& name() const { return m_name; }
    qreal pointSize() const { return m_pointSize; }
    // The colour it is drawn in now.
    QColor color() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;
    bool event(QEvent* event) override;

private:
    QString m_name;
    qreal m_pointSize;
    std::optional<ShapeStyle> m_style;
};

} // namespace ui
