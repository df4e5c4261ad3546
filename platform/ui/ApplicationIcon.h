#pragma once

#include <QIcon>
#include <QString>

namespace ui {

// The application's own icon, which its windows, its status item's window and its desktop entry
// show. It is named by the bundle's identifier (CFBundleIdentifier): the binary carries it as
// ":/icons/hicolor/<size>x<size>/apps/<identifier>.png", and the installed icon theme has it
// under that name too.
class ApplicationIcon {
public:
    // The identifier: the icon's name in the icon theme and the desktop entry's name.
    static QString name();
    // Every size the binary carries; the icon theme's icon when it carries none.
    static QIcon icon();
};

} // namespace ui
