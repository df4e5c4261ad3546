#pragma once

#include <QString>

#include <exception>
#include <string>

namespace foundation {

// A failure as a thrown value: where it came from (domain), a code within that domain, and a
// sentence that can be shown to a person as it is.
class Error : public std::exception {
public:
    Error(QString domain, int code, QString localizedDescription);

    const QString& domain() const { return m_domain; }
    int code() const { return m_code; }
    const QString& localizedDescription() const { return m_description; }

    const char* what() const noexcept override { return m_utf8.c_str(); }

private:
    QString m_domain;
    int m_code;
    QString m_description;
    std::string m_utf8;
};

} // namespace foundation
