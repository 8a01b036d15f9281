#pragma once

#include <QByteArray>
#include <QtGlobal>

#include <memory>
#include <optional>
#include <vector>

struct xcb_connection_t;

// The X11 window properties the programs read and write: interning an atom,
// reading, replacing and deleting a property. Narrow on purpose, like the
// agent's WindowSystem: the rules that decide what goes into a property are
// tested against a recording fake, the xcb side once against a real server.
class WindowProperties
{
public:
    using Window = quint32;
    using Atom = quint32;

    // Atoms every X server predefines (the core protocol's numbers).
    static constexpr Atom noAtom = 0;
    static constexpr Atom anyType = 0;
    static constexpr Atom atomType = 4;
    static constexpr Atom cardinalType = 6;
    static constexpr Atom pixmapType = 20;
    static constexpr Atom stringType = 31;
    static constexpr Atom wmClass = 67;
    static constexpr Atom wmTransientFor = 68;

    struct Property {
        Atom type = noAtom;
        int format = 0;  // 8, 16 or 32 bits per item
        QByteArray data; // the items as the server sends them

        // The items of a 32-bit property; nothing for another format.
        std::vector<quint32> values32() const;
        friend bool operator==(const Property &, const Property &) = default;
    };

    virtual ~WindowProperties() = default;

    virtual Window root() = 0;
    // noAtom when the name cannot be interned.
    virtual Atom atom(const QByteArray &name) = 0;
    // Nothing when the window has no such property (or is gone). `type`
    // anyType takes any; a property of another type comes back with its
    // type and no data, as the server answers. At most `maxItems` 32-bit
    // items are read.
    virtual std::optional<Property> get(Window window, Atom property, Atom type,
                                        quint32 maxItems) = 0;
    virtual void set(Window window, Atom property, const Property &value) = 0;
    virtual void remove(Window window, Atom property) = 0;
    // Sends what was asked so far; nothing waits for the window manager.
    virtual void flush() = 0;

    // A 32-bit property of `values`.
    static Property items32(Atom type, const std::vector<quint32> &values);
};

// The properties on the display of this program's Qt connection; nullptr on
// any platform but xcb.
WindowProperties *applicationWindowProperties();

// The xcb side over `connection`, which the caller keeps open (a worker
// thread reads over a connection of its own).
std::unique_ptr<WindowProperties> windowPropertiesOn(xcb_connection_t *connection);
