#pragma once

#include <QString>

#include <optional>

namespace foundation {

// Texts are equal when they are canonically equivalent: "é" as one code point equals "e"
// followed by a combining acute accent. Letter case matters.
bool textEqual(const QString& a, const QString& b);
// Both absent, or both present and equal texts.
bool optionalTextEqual(const std::optional<QString>& a, const std::optional<QString>& b);

} // namespace foundation
