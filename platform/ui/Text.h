#pragma once

#include "Font.h"
#include "ShapeStyle.h"

#include <QLabel>

#include <optional>

namespace ui {

// A text. Data is always shown as plain text; `localized` shows a fixed text through the
// translation system, `styled` a fixed text whose spans between double asterisks are bold.
// Without a style of its own it takes the inherited foreground (ShapeStyle::setForeground).
class Text : public QLabel {
    Q_OBJECT

public:
    // Plain text, shown verbatim.
    explicit Text(const QString& text = QString(), QWidget* parent = nullptr);
    // A fixed text, looked up as a localization key.
    static Text* localized(const char* key, QWidget* parent = nullptr);
    // A fixed text with **bold** spans, looked up as a localization key.
    static Text* styled(const char* key, QWidget* parent = nullptr);

    Text& setTextStyle(TextStyle style, std::optional<FontWeight> weight = std::nullopt);
    Text& setSystemFont(qreal size, FontWeight weight = FontWeight::Regular, FontDesign design = FontDesign::Default);
    Text& setStyle(const ShapeStyle& style);
    // At most this many lines; one line is cut with an ellipsis where space runs out, more lines
    // wrap. Without a limit the text keeps its own line breaks and does not wrap unless asked to.
    // A one-line text is measured and drawn as one line, its line breaks as spaces, and is one
    // line high also when it is empty.
    Text& setLineLimit(std::optional<int> lines);
    // Long lines wrap at the width the text is given. With a maximum width of its own the text
    // asks for its natural width up to that maximum, and the height its lines then take.
    Text& setWrapping(bool wraps);
    // Alignment of the lines of a multi-line text.
    Text& setMultilineAlignment(Qt::Alignment alignment);

    // The colour the text is drawn in now.
    QColor color() const { return palette().color(QPalette::WindowText); }
    std::optional<int> lineLimit() const { return m_lineLimit; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void applyForeground();
    bool isOneLine() const;
    // The text as one line: every line break a space.
    QString singleLine() const;

    std::optional<ShapeStyle> m_style;
    std::optional<int> m_lineLimit;
    bool m_applying = false;
};

} // namespace ui
