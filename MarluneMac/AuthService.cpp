/*
 * ensureSignedIn completes at once with an empty identifier, contacting no service.
 */
#include "AuthService.h"

QCoro::Task<QString> AuthService::ensureSignedIn()
{
    co_return QString();
}
