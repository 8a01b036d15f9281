/*
 * Turns the value under a libdbus iterator into a DBusValue tree by recursion and builds its
 * canonical text on the way. Basic values, arrays, structs and dictionaries become nodes; a
 * variant adds no node of its own. A container's canonical text is put together from those of its
 * children, so a child must be complete before its parent goes on. The accessors work on the
 * finished tree alone and answer a wrong kind with null, an empty optional or an empty list.
 */
#include "dbusvalue.h"

#include <dbus/dbus.h>

#include <cstring>
#include <functional>
#include <string_view>

namespace mpris
{

namespace
{

// A string stands for itself; a long one (a data: cover URL can be tens of
// megabytes, read again every second) by its length and its hash, so the value is not held twice more in its canonical text and in
// that of the dictionary around it.
std::string stringCanonical(const std::string &text)
{
    constexpr std::size_t kKeptWhole = 4096;
    // The prefix tells the form: hello becomes s5:hello, while a text over 4096 bytes starts with
    // h, so a short text cannot be taken for a hash.
    if (text.size() <= kKeptWhole)
        return "s" + std::to_string(text.size()) + ":" + text;
    return "h" + std::to_string(text.size()) + ":" +
           std::to_string(std::hash<std::string_view>{}(text));
}

DBusValue readAt(DBusMessageIter *iter, int depth)
{
    DBusValue v;
    const int type = dbus_message_iter_get_arg_type(iter);
    // D-Bus itself limits nesting to 64; this only keeps the recursion honest.
    if (depth > 64)
        return v;
    switch (type) {
    case DBUS_TYPE_STRING:
    case DBUS_TYPE_OBJECT_PATH:
    case DBUS_TYPE_SIGNATURE: {
        // libdbus hands out a pointer into the message, so the text has to be copied before the
        // message is released.
        const char *s = nullptr;
        dbus_message_iter_get_basic(iter, &s);
        v.kind = DBusValue::Kind::String;
        v.text = s ? s : "";
        v.canonical = stringCanonical(v.text);
        break;
    }
    case DBUS_TYPE_INT16: {
        // dbus_message_iter_get_basic writes as many bytes as the D-Bus type has, so each width
        // needs a variable of its own before it is widened to 64 bits.
        dbus_int16_t x = 0;
        dbus_message_iter_get_basic(iter, &x);
        v.kind = DBusValue::Kind::Int;
        v.integer = x;
        break;
    }
    case DBUS_TYPE_INT32: {
        dbus_int32_t x = 0;
        dbus_message_iter_get_basic(iter, &x);
        v.kind = DBusValue::Kind::Int;
        v.integer = x;
        break;
    }
    case DBUS_TYPE_INT64: {
        dbus_int64_t x = 0;
        dbus_message_iter_get_basic(iter, &x);
        v.kind = DBusValue::Kind::Int;
        v.integer = x;
        break;
    }
    case DBUS_TYPE_BYTE: {
        unsigned char x = 0;
        dbus_message_iter_get_basic(iter, &x);
        v.kind = DBusValue::Kind::UInt;
        v.unsignedInteger = x;
        break;
    }
    case DBUS_TYPE_UINT16: {
        dbus_uint16_t x = 0;
        dbus_message_iter_get_basic(iter, &x);
        v.kind = DBusValue::Kind::UInt;
        v.unsignedInteger = x;
        break;
    }
    case DBUS_TYPE_UINT32: {
        dbus_uint32_t x = 0;
        dbus_message_iter_get_basic(iter, &x);
        v.kind = DBusValue::Kind::UInt;
        v.unsignedInteger = x;
        break;
    }
    case DBUS_TYPE_UINT64: {
        dbus_uint64_t x = 0;
        dbus_message_iter_get_basic(iter, &x);
        v.kind = DBusValue::Kind::UInt;
        v.unsignedInteger = x;
        break;
    }
    case DBUS_TYPE_DOUBLE: {
        double x = 0;
        dbus_message_iter_get_basic(iter, &x);
        v.kind = DBusValue::Kind::Double;
        v.real = x;
        std::uint64_t bits = 0;
        // The bit pattern is exact where a printed decimal might round; 0.0 and -0.0 therefore
        // count as different.
        std::memcpy(&bits, &x, sizeof bits);
        v.canonical = "d" + std::to_string(bits);
        break;
    }
    case DBUS_TYPE_BOOLEAN: {
        dbus_bool_t x = 0;
        dbus_message_iter_get_basic(iter, &x);
        v.kind = DBusValue::Kind::Bool;
        v.boolean = x;
        v.canonical = x ? "b1" : "b0";
        break;
    }
    case DBUS_TYPE_VARIANT: {
        DBusMessageIter sub;
        dbus_message_iter_recurse(iter, &sub);
        // The inner value replaces the variant, so a variant holding the int 5 has the same
        // canonical text as a plain 5.
        return readAt(&sub, depth + 1);
    }
    case DBUS_TYPE_ARRAY:
    case DBUS_TYPE_STRUCT: {
        // The element type comes from the signature, so an empty dictionary is still told from an
        // empty array.
        const bool dict = type == DBUS_TYPE_ARRAY &&
                          dbus_message_iter_get_element_type(iter) == DBUS_TYPE_DICT_ENTRY;
        v.kind = dict ? DBusValue::Kind::Dict : DBusValue::Kind::Array;
        v.canonical = dict ? "{" : "[";
        DBusMessageIter sub;
        dbus_message_iter_recurse(iter, &sub);
        while (dbus_message_iter_get_arg_type(&sub) != DBUS_TYPE_INVALID) {
            if (dict) {
                DBusMessageIter entry;
                dbus_message_iter_recurse(&sub, &entry);
                const DBusValue key = readAt(&entry, depth + 1);
                dbus_message_iter_next(&entry);
                DBusValue value = readAt(&entry, depth + 1);
                // A key that is not a string is stored as its canonical text, so the unsigned 7 is
                // found under u7.
                value.key = key.kind == DBusValue::Kind::String ? key.text : key.canonical;
                // An entry a with the int 1 gives {1:a=i1;}. The length before the key keeps a key
                // containing = or ; from being misread. Entries are taken in the order sent, so
                // another order gives another text.
                v.canonical += std::to_string(value.key.size()) + ":" + value.key + "=" +
                               value.canonical + ";";
                v.items.push_back(std::move(value));
            } else {
                DBusValue item = readAt(&sub, depth + 1);
                v.canonical += item.canonical + ";";
                v.items.push_back(std::move(item));
            }
            dbus_message_iter_next(&sub);
        }
        v.canonical += dict ? "}" : "]";
        break;
    }
    default:
        // File descriptors and anything new: present but opaque.
        v.canonical = "?" + std::to_string(type);
        break;
    }
    // Integers get their text here: any signed width holding 5 gives i5, any unsigned one u5.
    if (v.canonical.empty()) {
        if (v.kind == DBusValue::Kind::Int)
            v.canonical = "i" + std::to_string(v.integer);
        else if (v.kind == DBusValue::Kind::UInt)
            v.canonical = "u" + std::to_string(v.unsignedInteger);
    }
    return v;
}

} // namespace

DBusValue DBusValue::read(DBusMessageIter *iter)
{
    return readAt(iter, 0);
}

const DBusValue *DBusValue::find(std::string_view name) const
{
    if (kind != Kind::Dict)
        return nullptr;
    // The first entry wins when a key is repeated. The pointer leads into items and lasts only as
    // long as they are unchanged.
    for (const auto &item : items) {
        if (item.key == name)
            return &item;
    }
    return nullptr;
}

std::optional<double> DBusValue::number() const
{
    switch (kind) {
    case Kind::Int:
        return static_cast<double>(integer);
    case Kind::UInt:
        return static_cast<double>(unsignedInteger);
    case Kind::Double:
        return real;
    default:
        return std::nullopt;
    }
}

std::optional<std::string> DBusValue::string() const
{
    if (kind != Kind::String)
        return std::nullopt;
    return text;
}

std::vector<std::string> DBusValue::strings() const
{
    std::vector<std::string> out;
    if (kind == Kind::String) {
        out.push_back(text);
    } else if (kind == Kind::Array) {
        for (const auto &item : items) {
            if (item.kind == Kind::String)
                out.push_back(item.text);
        }
    }
    return out;
}

} // namespace mpris
