/*
 * Parses a JSON text by recursive descent in a single forward pass and hands the members of the
 * outermost object to a callback as they are met. The parsing methods share one cursor into the
 * text: each consumes what it recognises and returns false at the first error, which ends the
 * whole parse, so there is no backtracking. An output pointer decides whether a value is kept;
 * nested containers pass null and are validated by the same code without building anything.
 */
#include "jsonreader.h"

#include <charconv>
#include <cmath>

namespace mpris
{

namespace
{

// Objects and arrays recurse on the call stack, so this bounds stack use for hostile or broken
// nesting. The outermost object is depth 0, which leaves room for 64 containers inside one
// another.
constexpr int kMaxDepth = 64;

class Parser
{
public:
    // Only the view is stored, so the characters must outlive the parser.
    explicit Parser(std::string_view text)
        : m_text(text)
    {
    }

    bool document(const JsonReader::MemberHandler &member)
    {
        skipSpace();
        if (!object(0, &member))
            return false;
        // Anything but white space after the closing brace makes the text invalid, although the
        // handler has seen every member by then.
        skipSpace();
        return m_at == m_text.size();
    }

private:
    bool atEnd() const { return m_at >= m_text.size(); }
    // Reads without a bounds check, so callers must have ruled out atEnd() first.
    unsigned char peek() const { return static_cast<unsigned char>(m_text[m_at]); }

    void skipSpace()
    {
        while (!atEnd()) {
            const char c = m_text[m_at];
            if (c != ' ' && c != '\t' && c != '\n' && c != '\r')
                return;
            ++m_at;
        }
    }

    bool take(char c)
    {
        if (atEnd() || m_text[m_at] != c)
            return false;
        ++m_at;
        return true;
    }

    // The cursor never passes the end, which keeps substr() from throwing; near the end it yields
    // a shorter view that simply fails to match. What follows the word is left to the caller, so
    // "truex" fails at the missing comma or bracket.
    bool literal(std::string_view word)
    {
        if (m_text.substr(m_at, word.size()) != word)
            return false;
        m_at += word.size();
        return true;
    }

    // A value whose content nobody needs: checked, not kept.
    bool value(int depth, JsonMember *out)
    {
        if (atEnd())
            return false;
        // The first character alone decides the kind of value. Objects, arrays and the three
        // literals leave the kind at its default, Other; a nested object gets no handler, so its
        // members are never reported.
        switch (m_text[m_at]) {
        case '{':
            return object(depth + 1, nullptr);
        case '[':
            return array(depth + 1);
        case '"':
            if (out)
                out->kind = JsonMember::Kind::String;
            return string(out ? &out->text : nullptr);
        case 't':
            return literal("true");
        case 'f':
            return literal("false");
        case 'n':
            return literal("null");
        default:
            if (out)
                out->kind = JsonMember::Kind::Number;
            return number(out ? &out->number : nullptr);
        }
    }

    bool object(int depth, const JsonReader::MemberHandler *member)
    {
        if (depth > kMaxDepth || !take('{'))
            return false;
        skipSpace();
        if (take('}'))
            return true;
        for (;;) {
            // A new member for each round, because the handler receives it as an rvalue and may
            // empty it.
            JsonMember m;
            skipSpace();
            if (!string(member ? &m.key : nullptr))
                return false;
            skipSpace();
            if (!take(':'))
                return false;
            skipSpace();
            if (!value(depth, member ? &m : nullptr))
                return false;
            // Runs before the rest of the text has been checked, so a later syntax error still
            // returns false after this call. An empty handler is skipped, since calling one would
            // throw.
            if (member && *member)
                (*member)(std::move(m));
            skipSpace();
            if (take('}'))
                return true;
            if (!take(','))
                return false;
        }
    }

    bool array(int depth)
    {
        if (depth > kMaxDepth || !take('['))
            return false;
        skipSpace();
        if (take(']'))
            return true;
        // Values are required after each comma, so a trailing comma as in [1,] fails when value()
        // meets the bracket.
        for (;;) {
            skipSpace();
            if (!value(depth, nullptr))
                return false;
            skipSpace();
            if (take(']'))
                return true;
            if (!take(','))
                return false;
        }
    }

    bool digits()
    {
        const std::size_t start = m_at;
        while (!atEnd() && peek() >= '0' && peek() <= '9')
            ++m_at;
        return m_at > start;
    }

    // Walks the JSON grammar first and converts afterwards, because from_chars alone would accept
    // forms JSON forbids, such as 01 or "inf". For 01 only the 0 is consumed, and the caller then
    // stumbles over the 1.
    bool number(double *out)
    {
        const std::size_t start = m_at;
        take('-');
        if (take('0')) {
            // no leading zeros
        } else if (atEnd() || peek() < '1' || peek() > '9' || !digits()) {
            return false;
        }
        if (take('.') && !digits())
            return false;
        if (take('e') || take('E')) {
            if (!take('+'))
                take('-');
            if (!digits())
                return false;
        }
        double value = 0;
        const char *first = m_text.data() + start;
        const char *last = m_text.data() + m_at;
        const auto result = std::from_chars(first, last, value);
        // An exponent too large for a double, as in 1e999, comes back as an error code and fails
        // the parse.
        if (result.ec != std::errc() || result.ptr != last || !std::isfinite(value))
            return false;
        if (out)
            *out = value;
        return true;
    }

    bool hex4(unsigned &unit)
    {
        // The subtraction cannot wrap, as the cursor is at most the size.
        if (m_text.size() - m_at < 4)
            return false;
        unit = 0;
        for (int i = 0; i < 4; ++i) {
            const char c = m_text[m_at++];
            unit <<= 4;
            if (c >= '0' && c <= '9')
                unit |= unsigned(c - '0');
            else if (c >= 'a' && c <= 'f')
                unit |= unsigned(c - 'a' + 10);
            else if (c >= 'A' && c <= 'F')
                unit |= unsigned(c - 'A' + 10);
            else
                return false;
        }
        return true;
    }

    // Expects a code point up to 0x10FFFF that is no surrogate; escape() ensures both. U+00E9
    // takes the two-byte branch and becomes C3 A9.
    static void appendUtf8(std::string &out, unsigned cp)
    {
        if (cp < 0x80) {
            out += char(cp);
        } else if (cp < 0x800) {
            out += char(0xC0 | (cp >> 6));
            out += char(0x80 | (cp & 0x3F));
        } else if (cp < 0x10000) {
            out += char(0xE0 | (cp >> 12));
            out += char(0x80 | ((cp >> 6) & 0x3F));
            out += char(0x80 | (cp & 0x3F));
        } else {
            out += char(0xF0 | (cp >> 18));
            out += char(0x80 | ((cp >> 12) & 0x3F));
            out += char(0x80 | ((cp >> 6) & 0x3F));
            out += char(0x80 | (cp & 0x3F));
        }
    }

    bool escape(std::string *out)
    {
        if (atEnd())
            return false;
        const char c = m_text[m_at++];
        char plain = 0;
        switch (c) {
        case '"':
        case '\\':
        case '/':
            plain = c;
            break;
        case 'b':
            plain = '\b';
            break;
        case 'f':
            plain = '\f';
            break;
        case 'n':
            plain = '\n';
            break;
        case 'r':
            plain = '\r';
            break;
        case 't':
            plain = '\t';
            break;
        case 'u': {
            unsigned cp = 0;
            if (!hex4(cp))
                return false;
            // A low surrogate is only valid directly after a high one, which the next branch
            // consumes as a pair.
            if (cp >= 0xDC00 && cp <= 0xDFFF)
                return false;
            if (cp >= 0xD800 && cp <= 0xDBFF) {
                unsigned low = 0;
                if (!take('\\') || !take('u') || !hex4(low) || low < 0xDC00 || low > 0xDFFF)
                    return false;
                cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
            }
            if (out)
                appendUtf8(*out, cp);
            return true;
        }
        default:
            return false;
        }
        if (out)
            *out += plain;
        return true;
    }

    // Length of the well-formed UTF-8 sequence at m_at, 0 if ill-formed.
    std::size_t utf8Sequence() const
    {
        const unsigned char c = peek();
        std::size_t length = 0;
        // Only the second byte has a narrower range for some lead bytes: after E0 and F0 it
        // excludes overlong forms, after ED the surrogates, after F4 anything above U+10FFFF.
        unsigned char lo = 0x80, hi = 0xBF;
        if (c >= 0xC2 && c <= 0xDF) {
            length = 2;
        } else if (c >= 0xE0 && c <= 0xEF) {
            length = 3;
            lo = c == 0xE0 ? 0xA0 : 0x80;
            hi = c == 0xED ? 0x9F : 0xBF;
        } else if (c >= 0xF0 && c <= 0xF4) {
            length = 4;
            lo = c == 0xF0 ? 0x90 : 0x80;
            hi = c == 0xF4 ? 0x8F : 0xBF;
        } else {
            return 0;
        }
        if (m_text.size() - m_at < length)
            return 0;
        for (std::size_t k = 1; k < length; ++k) {
            const unsigned char b = static_cast<unsigned char>(m_text[m_at + k]);
            if (b < (k == 1 ? lo : 0x80) || b > (k == 1 ? hi : 0xBF))
                return 0;
        }
        return length;
    }

    // With a null output the string is checked just as strictly but not stored. On failure the
    // output may already hold the part before the error.
    bool string(std::string *out)
    {
        if (!take('"'))
            return false;
        for (;;) {
            // Plain ASCII goes over in runs: a cover's Base64 is megabytes.
            const std::size_t start = m_at;
            while (!atEnd()) {
                const unsigned char c = peek();
                if (c == '"' || c == '\\' || c < 0x20 || c >= 0x80)
                    break;
                ++m_at;
            }
            // Flushes the run before looking at the byte that stopped it, so text, escapes and
            // multi-byte sequences stay in order. The run may be empty.
            if (out)
                out->append(m_text.data() + start, m_at - start);
            if (atEnd())
                return false;
            const unsigned char c = peek();
            if (c == '"') {
                ++m_at;
                return true;
            }
            if (c == '\\') {
                ++m_at;
                if (!escape(out))
                    return false;
                continue;
            }
            if (c < 0x20)
                return false; // a raw control character
            const std::size_t length = utf8Sequence();
            if (length == 0)
                return false;
            if (out)
                out->append(m_text.data() + m_at, length);
            m_at += length;
        }
    }

    std::string_view m_text;
    std::size_t m_at = 0;
};

} // namespace

bool JsonReader::readObject(std::string_view text, const MemberHandler &member)
{
    return Parser(text).document(member);
}

} // namespace mpris
