/*
 * Asks for nothing: requestAuthorizationIfNeeded completes at once.
 */
#include "NotificationService.h"

QCoro::Task<void> NotificationService::requestAuthorizationIfNeeded()
{
    co_return;
}
