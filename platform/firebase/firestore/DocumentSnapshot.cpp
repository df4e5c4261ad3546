#include "firebase/firestore/DocumentSnapshot.h"

namespace firebase::firestore {

DocumentSnapshot::DocumentSnapshot(QString path, Value::Map fields)
    : m_path(std::move(path)), m_fields(std::make_shared<const Value::Map>(std::move(fields)))
{
    const qsizetype slash = m_path.lastIndexOf(u'/');
    m_id = slash < 0 ? m_path : m_path.mid(slash + 1);
}

const Value* DocumentSnapshot::field(const QString& name) const
{
    auto it = m_fields->find(name);
    return it == m_fields->end() ? nullptr : &it->second;
}

} // namespace firebase::firestore
