#pragma once

#include <QString>

#include <optional>

namespace foundation {

// Texts are equal when they are canonically equivalent: "é" as one code point equals "e"
// followed by a combining acute accent. Letter case matters.
bool textEqual(const QString& a, const QString& b);
// The text in Unicode normal form C; ASCII text as it is. Canonically equivalent texts have
// the same normal form.
QString normalizedText(const QString& text);
// Both absent, or both present and equal texts.
bool optionalTextEqual(const std::optional<QString>& a, const std::optional<QString>& b);

} // namespace foundation
