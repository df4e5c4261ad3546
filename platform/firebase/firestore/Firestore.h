#pragma once

#include "firebase/firestore/Backend.h"
#include "firebase/firestore/Query.h"

#include <QString>

#include <memory>

namespace firebase::firestore {

// The database of one project. The kit's default database exists once the kit has been
// configured with a project and the backend that serves its listeners.
class Firestore {
public:
    Firestore(QString projectId, std::shared_ptr<Backend> backend);

    // The default database, or nothing before configure().
    static std::shared_ptr<Firestore> firestore();
    // Makes the database of `projectId`, served by `backend`, the default one. Called on the
    // main thread when the application configures the kit.
    static void configure(QString projectId, std::shared_ptr<Backend> backend);
    // Forgets the default database, so that tests start from an unconfigured kit.
    static void reset();

    const QString& projectId() const { return m_projectId; }
    // A query over every document of the top-level collection `name`.
    Query collection(const QString& name) const;

private:
    QString m_projectId;
    std::shared_ptr<Backend> m_backend;
};

} // namespace firebase::firestore
