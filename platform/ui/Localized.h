#pragma once

#include <QString>

namespace ui {

// A fixed interface text: its key is the text itself, shown as written when no translation
// exists.
QString localized(const char* key);

// Rich text for a fixed text in which a span between double asterisks is bold: everything else
// is escaped, line breaks become <br>, and an asterisk pair without its partner stays as typed.
QString styledTextHtml(const QString& text);

// A tooltip that shows `text` exactly as written, whatever markup it holds.
QString plainToolTip(const QString& text);

} // namespace ui
