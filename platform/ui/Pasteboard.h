#pragma once

#include <QString>

namespace ui {

// The general pasteboard: the system clipboard (the X11 selection is left alone).
class Pasteboard {
public:
    static Pasteboard& general();
    // Removes whatever the pasteboard holds, of every type.
    void clearContents();
    // Puts `text` as plain text.
    void setString(const QString& text);
    QString string() const;

private:
    Pasteboard() = default;
};

} // namespace ui
