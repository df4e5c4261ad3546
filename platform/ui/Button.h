#pragma once

#include "Color.h"
#include "Shape.h"

#include <QAbstractButton>
#include <QKeySequence>
#include <QUrl>

#include <optional>

namespace ui {

// A button whose label is any view. Styles: automatic (the platform's bordered push button),
// plain (the label alone, no bezel), bordered prominent (a filled bezel in the tint, white label)
// and link (the label in the link colour). The whole rectangle takes the pointer.
//
// Every button takes the keyboard focus (Tab; a click does not move it) and then shows a focus
// ring; it shows the pointer over it and a press; a disabled button dims its label. Its
// accessible name is the text of its label, plain; a button whose label has no text (a symbol)
// names what it does with `setAccessibilityLabel`.
class Button : public QAbstractButton {
    Q_OBJECT

public:
    enum class Style { Automatic, Plain, BorderedProminent, Link };
    enum class ControlSize { Small, Regular, Large };

    Button(QWidget* label, Style style = Style::Automatic, QWidget* parent = nullptr);
    // A button titled with a fixed text (a localization key) or with plain data text.
    static Button* localized(const char* key, Style style = Style::Automatic, QWidget* parent = nullptr);
    static Button* plainTitle(const QString& title, Style style = Style::Automatic, QWidget* parent = nullptr);
    // A web link: `title` in the link style; a click opens `destination` in the user's browser.
    static Button* link(const QString& title, const QUrl& destination, QWidget* parent = nullptr);

    Button& setTint(const Color& tint);
    Button& setControlSize(ControlSize size);
    // A keyboard shortcut for the window the button is in; it does nothing while the button is
    // disabled or hidden.
    Button& setKeyboardShortcut(const QKeySequence& shortcut);
    // A plain-text tooltip, also the accessible description.
    Button& setHelp(const QString& text);
    // The name assistive technology reads.
    Button& setAccessibilityLabel(const QString& text);
    // The outline that the focus ring, the hover and the press highlight follow.
    Button& setHighlightShape(const Shape& shape);

    // The text of a label: its texts in order, without markup.
    static QString textOf(const QWidget* label);

    QWidget* label() const { return m_label; }
    Style buttonStyle() const { return m_style; }
    std::optional<Color> tint() const { return m_tint; }
    const Shape& highlightShape() const { return m_highlightShape; }
    bool isHovered() const { return underMouse(); }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    void applyLook();

    QWidget* m_label;
    Style m_style;
    ControlSize m_size = ControlSize::Regular;
    std::optional<Color> m_tint;
    Shape m_highlightShape;
};

} // namespace ui
