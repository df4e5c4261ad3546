#pragma once

#include <QCoroTask>

// Permission for and posting of the desktop notifications of new events.
class NotificationService {
public:
    // Asks once for permission to post notifications; returns when the answer has come.
    QCoro::Task<void> requestAuthorizationIfNeeded();
};
