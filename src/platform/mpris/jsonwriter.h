#pragma once

#include <string>
#include <string_view>

namespace mpris
{

// Writes one compact JSON object, members in the order they are added.
//
// Strings are taken as UTF-8: `"` and `\` are escaped, control characters
// become \b \f \n \r \t or \u00XX, and every ill-formed UTF-8 sequence is
// replaced by U+FFFD (one per maximal ill-formed subpart), so the output is
// always valid JSON in valid UTF-8 whatever the player sent. U+FEFF is
// written as \ufeff: Qt's JSON reader drops it raw at the start of a string,
// but keeps the escape, so a title beginning with it reads back the same.
//
// The one JSON string writer of the project: the now-playing line, the cover
// line of Coverpipe.so and the play history file all go through it.
class JsonWriter
{
public:
    JsonWriter();

    void add(std::string_view key, std::string_view text);
    void add(std::string_view key, const char *text) { add(key, std::string_view(text)); }
    void add(std::string_view key, double number);

    // The object text; the writer is spent afterwards.
    std::string finish();

    static void appendString(std::string &out, std::string_view utf8);
    // Shortest text that reads back as the same double; NaN and infinities,
    // which JSON cannot carry, are written as 0.
    static void appendNumber(std::string &out, double number);

private:
    void appendKey(std::string_view key);

    std::string m_text;
    bool m_first = true;
};

} // namespace mpris
