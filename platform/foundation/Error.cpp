/*
 * Keeps the error's parts and a UTF-8 copy of the description for what() to point into.
 */
#include "foundation/Error.h"

namespace foundation {

Error::Error(QString domain, int code, QString localizedDescription)
    : m_domain(std::move(domain)), m_code(code), m_description(std::move(localizedDescription)),
      m_utf8(m_description.toStdString())
{}

} // namespace foundation
