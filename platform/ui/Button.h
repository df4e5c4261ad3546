#pragma once

#include "Color.h"

#include <QAbstractButton>
#include <QKeySequence>
#include <QUrl>

#include <optional>

namespace ui {

// A button whose label is any view. Styles: automatic (the platform's bordered push button),
// plain (the label alone, no bezel), bordered prominent (a filled bezel in the tint, white label)
// and link (the label in the link colour). The whole rectangle takes the pointer.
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
    // A plain-text tooltip.
    Button& setHelp(const QString& text);

    QWidget* label() const { return m_label; }
    Style buttonStyle() const { return m_style; }
    std::optional<Color> tint() const { return m_tint; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void applyLook();

    QWidget* m_label;
    Style m_style;
    ControlSize m_size = ControlSize::Regular;
    std::optional<Color> m_tint;
};

} // namespace ui
