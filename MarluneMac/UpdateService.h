#pragma once

// Tracks whether an update of the application is available.
class UpdateService {
public:
    void startBackgroundCheck() {}
};
