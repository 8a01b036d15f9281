/*
 * Stands in for a window system's property store, so tests can seed properties and check what code
 * under test changed. atom() and name() translate between names and numbers; set() and remove()
 * update the map and log the change by name, while tests may edit `properties` directly without
 * leaving a log entry.
 */
#pragma once

#include "windowproperties.h"

#include <QByteArrayList>

#include <map>
#include <utility>

// In-memory window properties: atoms numbered as they are interned, every
// window's properties in a map, and every change recorded in order.
class FakeWindowProperties final : public WindowProperties
{
public:
    struct Change {
        enum Kind { Set, Remove } kind;
        Window window;
        QByteArray property; // the atom's name
        friend bool operator==(const Change &, const Change &) = default;
    };

    Window rootWindow = 0x100;
    std::map<std::pair<Window, Atom>, Property> properties;
    std::vector<Change> changes;
    int flushes = 0;

    Window root() override { return rootWindow; }

    Atom atom(const QByteArray &name) override
    {
        // The number is the name's position plus firstAtom: the first name gets 0x200, the second
        // 0x201, and a repeated name its old number.
        const qsizetype at = m_names.indexOf(name);
        if (at >= 0)
            return firstAtom + Atom(at);
        m_names.append(name);
        return firstAtom + Atom(m_names.size() - 1);
    }

    QByteArray name(Atom atom) const
    {
        switch (atom) {
        case atomType:
            return "ATOM";
        case cardinalType:
            return "CARDINAL";
        case pixmapType:
            return "PIXMAP";
        case stringType:
            return "STRING";
        case wmClass:
            return "WM_CLASS";
        case wmTransientFor:
            return "WM_TRANSIENT_FOR";
        }
        // Signed arithmetic, so an atom below firstAtom gives a negative index and, like one never
        // interned, an empty name.
        const qsizetype at = qsizetype(atom) - qsizetype(firstAtom);
        return at >= 0 && at < m_names.size() ? m_names.at(at) : QByteArray();
    }

    std::optional<Property> get(Window window, Atom property, Atom type, quint32 maxItems) override
    {
        const auto found = properties.find({window, property});
        if (found == properties.end())
            return std::nullopt;
        Property value = found->second;
        // On a type mismatch the caller still gets the property with its real type, but no data.
        if (type != anyType && type != value.type)
            value.data.clear();
        // maxItems counts 32-bit units: 2 keeps at most 8 bytes.
        value.data.truncate(qsizetype(maxItems) * 4);
        return value;
    }

    void set(Window window, Atom property, const Property &value) override
    {
        properties[{window, property}] = value;
        changes.push_back({Change::Set, window, name(property)});
    }

    void remove(Window window, Atom property) override
    {
        // Removing an absent property changes nothing in the map but is still recorded.
        properties.erase({window, property});
        changes.push_back({Change::Remove, window, name(property)});
    }

    void flush() override { ++flushes; }

    // Test-side shorthands by name.
    std::optional<Property> named(Window window, const QByteArray &property)
    {
        // Unlike get(), this returns the whole value whatever its type; looking up a new name also
        // interns it.
        const auto found = properties.find({window, atom(property)});
        return found == properties.end() ? std::nullopt : std::optional(found->second);
    }
    QByteArrayList atomNames(const Property &value) const
    {
        QByteArrayList names;
        for (quint32 atom : value.values32())
            names.append(name(atom));
        return names;
    }

private:
    static constexpr Atom firstAtom = 0x200;
    QByteArrayList m_names;
};
