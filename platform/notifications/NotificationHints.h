#pragma once

#include "notifications/NotificationContent.h"

#include <QString>
#include <QVariantMap>

namespace notifications {

// What a notification tells the server besides its texts: the application's icon, and as hints
// its desktop entry, its sound and the content's user info. The names come from the bundle's
// identifier (CFBundleIdentifier), which names the desktop entry and the icon.
class NotificationHints {
public:
    // "desktop-entry" with the desktop entry's name, "sound-name" when the content has a sound,
    // and each user-info entry under the application's vendor prefix: hints of the
    // application's own are no standard hints.
    static QVariantMap forContent(const NotificationContent& content);
    // "x-marlune-" for the identifier app.marlune.Marlune: "x-", the identifier's second part
    // (the vendor's name, as in org.gnome.Foo), "-".
    static QString vendorPrefix();
    // The installed icon file as a file URI when there is one beside the resource folder (an
    // installation outside the icon theme's folders shows its icon all the same), else the
    // icon's name in the icon theme.
    static QString applicationIcon();
};

} // namespace notifications
