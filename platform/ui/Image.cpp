#include "Image.h"

#include "Appearance.h"
#include "Symbols.h"

namespace ui {

QIcon Image::icon(qreal pointSize) const
{
    return icon(pointSize, m_color.resolved(Appearance::shared().isDark()));
}

QIcon Image::icon(qreal pointSize, const QColor& color) const
{
    // One layer only: hierarchical and monochrome rendering draw the same glyph in the colour.
    QIcon icon;
    for (const qreal ratio : {1.0, 2.0})
        icon.addPixmap(Symbols::pixmap(m_name, pointSize, color, ratio));
    return icon;
}

} // namespace ui
