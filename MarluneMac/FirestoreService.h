#pragma once

// The application's only reader of the cloud database, and the pairing call.
class FirestoreService {
public:
};
