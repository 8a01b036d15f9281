/*
 * Builds a JSON object by appending straight to one string, which starts with the opening brace
 * and gets the closing one in finish(). Both add() forms write the separator and key first, then
 * the value through the static append functions, which also work on a string of the caller's own.
 * Nothing is checked for repeated keys, and members must be added before finish().
 */
#include "jsonwriter.h"

#include <charconv>
#include <cmath>

namespace mpris
{

namespace
{

// Length of the well-formed UTF-8 sequence at `s[i]`, or 0 when the bytes
// there are ill-formed; `consumed` is then the length of the maximal
// ill-formed subpart (at least 1), which becomes one U+FFFD.
std::size_t utf8Sequence(std::string_view s, std::size_t i, std::size_t &consumed)
{
    const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
    const unsigned char c = byte(i);
    std::size_t length = 0;
    unsigned char lo = 0x80, hi = 0xBF;
    if (c < 0x80) {
        consumed = 1;
        return 1;
    } else if (c >= 0xC2 && c <= 0xDF) {
        length = 2;
    } else if (c >= 0xE0 && c <= 0xEF) {
        length = 3;
        if (c == 0xE0)
            lo = 0xA0;
        else if (c == 0xED)
            hi = 0x9F;
    } else if (c >= 0xF0 && c <= 0xF4) {
        length = 4;
        if (c == 0xF0)
            lo = 0x90;
        else if (c == 0xF4)
            hi = 0x8F;
    } else {
        consumed = 1;
        return 0;
    }
    // Stops at the first byte that does not fit, leaving it to be examined as a new start. E2 82
    // 41 consumes two bytes, giving one replacement and then "A"; ED A0 80 breaks at once and
    // gives three replacements.
    std::size_t k = 1;
    for (; k < length; ++k) {
        if (i + k >= s.size())
            break;
        const unsigned char b = byte(i + k);
        const unsigned char min = k == 1 ? lo : 0x80;
        const unsigned char max = k == 1 ? hi : 0xBF;
        if (b < min || b > max)
            break;
    }
    consumed = k;
    return k == length ? length : 0;
}

} // namespace

JsonWriter::JsonWriter()
    : m_text("{")
{
}

void JsonWriter::appendKey(std::string_view key)
{
    // The comma goes before every member but the first, so no trailing one has to be removed.
    if (!m_first)
        m_text += ',';
    m_first = false;
    appendString(m_text, key);
    m_text += ':';
}

void JsonWriter::add(std::string_view key, std::string_view text)
{
    appendKey(key);
    appendString(m_text, text);
}

void JsonWriter::add(std::string_view key, double number)
{
    appendKey(key);
    appendNumber(m_text, number);
}

std::string JsonWriter::finish()
{
    // Without any members the result is {}.
    m_text += '}';
    return std::move(m_text);
}

void JsonWriter::appendString(std::string &out, std::string_view s)
{
    static constexpr char kHex[] = "0123456789abcdef";
    // Room for the text and its two quotes; escapes may still make the string grow.
    out.reserve(out.size() + s.size() + 2);
    out += '"';
    for (std::size_t i = 0; i < s.size();) {
        const unsigned char c = static_cast<unsigned char>(s[i]);
        if (c >= 0x80) {
            std::size_t consumed = 0;
            const std::size_t length = utf8Sequence(s, i, consumed);
            if (length == 3 && s.substr(i, 3) == "\xEF\xBB\xBF")
                out += "\\ufeff";
            else if (length > 0)
                out.append(s.substr(i, length));
            else
                out += "\xEF\xBF\xBD";
            // Advances by at least one byte even for ill-formed input, so the loop always ends.
            i += consumed;
            continue;
        }
        switch (c) {
        case '"':
            out += "\\\"";
            break;
        case '\\':
            out += "\\\\";
            break;
        case '\b':
            out += "\\b";
            break;
        case '\f':
            out += "\\f";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\t':
            out += "\\t";
            break;
        default:
            if (c < 0x20) {
                out += "\\u00";
                out += kHex[c >> 4];
                out += kHex[c & 15];
            } else {
                out += static_cast<char>(c);
            }
        }
        ++i;
    }
    out += '"';
}

void JsonWriter::appendNumber(std::string &out, double number)
{
    if (!std::isfinite(number) || number == 0) {
        out += '0'; // also turns -0 into 0
        return;
    }
    // The shortest form of a double takes at most 24 characters, as in -2.2250738585072014e-308,
    // so to_chars cannot run out of room here.
    char buf[32];
    const auto result = std::to_chars(buf, buf + sizeof buf, number);
    out.append(buf, result.ptr);
}

} // namespace mpris
