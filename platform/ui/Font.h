#pragma once

#include <QFont>

#include <optional>

namespace ui {

enum class TextStyle { Title3, Headline, Body, Callout, Subheadline, Caption, Caption2 };
enum class FontWeight { Regular, Medium, Semibold, Bold };
enum class FontDesign { Default, Monospaced };

// Text styles at the desktop's point sizes and the system font. Sizes are in points, which the
// toolkit draws as logical pixels, as it does every other length.
class Font {
public:
    // A text style, at its own weight unless `weight` is given.
    static QFont style(TextStyle style, std::optional<FontWeight> weight = std::nullopt);
    // The system font at `size` points.
    static QFont system(qreal size, FontWeight weight = FontWeight::Regular, FontDesign design = FontDesign::Default);

    static qreal pointSize(TextStyle style);
    static QFont::Weight qtWeight(FontWeight weight);
};

} // namespace ui
