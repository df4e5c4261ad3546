/*
 * Builds each pairing failure as a foundation error in one domain, whose code is the case's enum
 * index and whose text comes from describe. Only serverError keeps the caller's message, both as
 * the shown text and in m_message. The other cases drop whatever message was passed.
 */
#include "services/PairingError.h"

namespace {
QString describe(PairingError::Case errorCase, const QString& message)
{
    switch (errorCase) {
    case PairingError::Case::serverError: return message;
    case PairingError::Case::invalidCode: return QStringLiteral("Invalid code. Please check your input.");
    case PairingError::Case::expired:
        return QStringLiteral("The code has expired. Please generate a new one on your iPhone.");
    case PairingError::Case::notAuthenticated: return QStringLiteral("Authentication error. Please restart the app.");
    case PairingError::Case::configError: return QStringLiteral("Firebase configuration missing.");
    case PairingError::Case::networkError:
        return QStringLiteral("Network error. Please check your internet connection.");
    case PairingError::Case::invalidResponse: return QStringLiteral("Invalid server response.");
    }
    // Reached only by a Case value outside the listed enumerators.
    return message;
}
} // namespace

PairingError::PairingError(Case errorCase, const QString& message)
    : foundation::Error(kDomain, static_cast<int>(errorCase), describe(errorCase, message)),
      m_message(errorCase == Case::serverError ? message : QString())
{}
