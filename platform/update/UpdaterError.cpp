/*
 * Builds a foundation::Error in the updater's domain from a code and its message.
 */
#include "update/UpdaterError.h"

namespace update {

foundation::Error UpdaterError::make(Code code, const QString& localizedDescription)
{
    return foundation::Error(domain, code, localizedDescription);
}

} // namespace update
