#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct DBusMessageIter;

namespace mpris
{

// A D-Bus value as MPRIS properties carry it, with variants unwrapped.
//
// Arrays and structs keep their items in order; a dictionary keeps its
// entries as items whose `key` is set. `canonical` is a type-tagged text of
// the whole value: two values are equal exactly when their canonical texts
// are, which is how a changed property is told from a repeated one.
struct DBusValue {
    enum class Kind { None, String, Int, UInt, Double, Bool, Array, Dict };

    Kind kind = Kind::None;
    std::string key;
    std::string text;
    std::int64_t integer = 0;
    std::uint64_t unsignedInteger = 0;
    double real = 0;
    bool boolean = false;
    std::vector<DBusValue> items;
    std::string canonical;

    // The entry of a dictionary with that key, or null.
    const DBusValue *find(std::string_view name) const;
    // Any integer or double as a double.
    std::optional<double> number() const;
    std::optional<std::string> string() const;
    // A string as a list of one, or the strings of an array of strings.
    std::vector<std::string> strings() const;

    // Reads the value at the iterator (which is not advanced).
    static DBusValue read(DBusMessageIter *iter);
};

} // namespace mpris
