#pragma once

#include <QByteArray>
#include <QString>

#include "support/TextChecks.h"

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

namespace fuzz {

using testsupport::hasLoneSurrogate;

// Structured choices read from the fuzzer's bytes, front to back. Past the end every read
// gives zero, an empty text or no bytes, so any input is a complete program of choices.
class Input {
public:
    Input(const std::uint8_t* data, std::size_t size) : m_data(data), m_size(size) {}

    bool atEnd() const { return m_position >= m_size; }
    std::size_t remaining() const { return atEnd() ? 0 : m_size - m_position; }

    std::uint8_t byte() { return atEnd() ? 0 : m_data[m_position++]; }
    bool flag() { return byte() & 1; }
    // A number in [0, bound); bound must be positive.
    std::uint32_t below(std::uint32_t bound)
    {
        std::uint32_t value = byte();
        if (bound > 256)
            value = value << 8 | byte();
        return value % bound;
    }
    template <typename T> T raw()
    {
        unsigned char bytes[sizeof(T)] = {};
        for (unsigned char& b : bytes)
            b = byte();
        T value;
        std::memcpy(&value, bytes, sizeof(T));
        return value;
    }
    template <typename T> const T& pick(const std::vector<T>& choices) { return choices[below(choices.size())]; }
    template <typename T> T pick(std::initializer_list<T> choices) { return choices.begin()[below(choices.size())]; }

    // Up to `maximum` bytes, their count read first.
    QByteArray bytes(std::size_t maximum)
    {
        const std::size_t wanted = below(static_cast<std::uint32_t>(maximum) + 1);
        const std::size_t count = std::min(wanted, remaining());
        QByteArray out(reinterpret_cast<const char*>(m_data + m_position), static_cast<qsizetype>(count));
        m_position += count;
        return out;
    }
    // Up to `maximum` UTF-16 code units of any value, lone surrogates included.
    QString utf16(std::size_t maximum)
    {
        const std::size_t count = below(static_cast<std::uint32_t>(maximum) + 1);
        QString out;
        for (std::size_t i = 0; i < count && !atEnd(); ++i)
            out.append(QChar(raw<char16_t>()));
        return out;
    }
    // Everything not read yet.
    QByteArray rest()
    {
        QByteArray out(reinterpret_cast<const char*>(m_data + m_position), static_cast<qsizetype>(remaining()));
        m_position = m_size;
        return out;
    }

private:
    const std::uint8_t* m_data;
    std::size_t m_size;
    std::size_t m_position = 0;
};

// The text in ASCII, every other code unit as \uXXXX, for messages.
inline std::string show(const QString& text)
{
    std::string out;
    for (QChar c : text) {
        char buffer[8];
        if (c.unicode() >= 0x20 && c.unicode() < 0x7f) {
            out += char(c.unicode());
        } else {
            std::snprintf(buffer, sizeof buffer, "\\u%04x", c.unicode());
            out += buffer;
        }
    }
    return out;
}

} // namespace fuzz
