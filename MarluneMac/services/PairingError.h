#pragma once

#include "foundation/Error.h"

#include <QString>

// The failures of the pairing call, each with the text the pairing window shows.
class PairingError : public foundation::Error {
public:
    enum class Case {
        serverError,
        invalidCode,
        expired,
        notAuthenticated,
        configError,
        networkError,
        invalidResponse,
    };
    static constexpr const char* kDomain = "MarluneMac.PairingError";

    explicit PairingError(Case errorCase, const QString& message = QString());

    // The server's own message, shown exactly as it came (an empty one included).
    static PairingError serverError(const QString& message) { return PairingError(Case::serverError, message); }

    Case errorCase() const { return static_cast<Case>(code()); }
    // The message of a serverError; empty for the other cases.
    const QString& message() const { return m_message; }

private:
    QString m_message;
};
