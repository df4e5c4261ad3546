#pragma once

class QNetworkAccessManager;

namespace foundation {

// The process's one network access manager, shared by every request the application and its
// platform layers make. It lives on the main thread and goes away with the application object.
class URLSession {
public:
    static QNetworkAccessManager* shared();
};

} // namespace foundation
