#pragma once

#include "firebase/firestore/DocumentSnapshot.h"

#include <vector>

namespace firebase::firestore {

// The whole current result of a query, its documents in the query's order.
struct QuerySnapshot {
    std::vector<DocumentSnapshot> documents;
};

} // namespace firebase::firestore
