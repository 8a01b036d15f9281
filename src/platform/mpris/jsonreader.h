#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace mpris
{

// One member of a JSON object as JsonReader hands it over. Strings and
// numbers carry their value; any other value (object, array, true, false,
// null) is only checked and reported as Other.
struct JsonMember {
    enum class Kind { String, Number, Other };

    std::string key;
    Kind kind = Kind::Other;
    std::string text; // the decoded UTF-8 of a String
    double number = 0;
};

// Reads one JSON text strictly (RFC 8259): UTF-8 only, no byte order mark,
// no control characters inside strings, no lone surrogate escapes, numbers
// in JSON's own grammar and within a double's range, nothing but white space
// around the value, nesting at most 64 deep. Everything a string holds is
// kept as it is, U+FEFF included.
class JsonReader
{
public:
    using MemberHandler = std::function<void(JsonMember &&)>;

    // True when `text` is exactly one JSON object; `member` is then called
    // for each of its members in order (a repeated key comes again). When it
    // is anything else the answer is false, possibly after some calls.
    static bool readObject(std::string_view text, const MemberHandler &member);
};

} // namespace mpris
