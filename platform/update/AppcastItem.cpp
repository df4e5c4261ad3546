/*
 * Gives the release page only when the link is a valid http or https address with a host; the
 * scheme is compared in lower case.
 */
#include "update/AppcastItem.h"

namespace update {

std::optional<QUrl> AppcastItem::releasePageURL() const
{
    if (!infoURL.isValid() || infoURL.host().isEmpty())
        return std::nullopt;
    const QString scheme = infoURL.scheme().toLower();
    if (scheme != QLatin1String("https") && scheme != QLatin1String("http"))
        return std::nullopt;
    return infoURL;
}

} // namespace update
