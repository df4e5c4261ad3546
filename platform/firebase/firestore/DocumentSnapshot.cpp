/*
 * Builds snapshots around one shared, immutable body and looks single fields up in it by exact
 * name.
 */
#include "firebase/firestore/DocumentSnapshot.h"

namespace firebase::firestore {

DocumentSnapshot::DocumentSnapshot()
{
    // Every default snapshot shares this one empty body, built on first use, so the accessors
    // always have a body to read.
    static const std::shared_ptr<const Body> empty = std::make_shared<const Body>();
    m_body = empty;
}

DocumentSnapshot::DocumentSnapshot(QString path, Value::Map fields)
{
    // The identifier is what follows the last slash: "events/abc" gives "abc", and a path with no
    // slash is its own identifier.
    const qsizetype slash = path.lastIndexOf(u'/');
    QString id = slash < 0 ? path : path.mid(slash + 1);
    m_body = std::make_shared<const Body>(Body{std::move(path), std::move(id), std::move(fields)});
}

const Value* DocumentSnapshot::field(const QString& name) const
{
    auto it = m_body->fields.find(name);
    return it == m_body->fields.end() ? nullptr : &it->second;
}

} // namespace firebase::firestore
