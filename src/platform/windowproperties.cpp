/*
 * Carries out property reads and writes as xcb requests over a connection it borrows and never
 * closes. Interning an atom and reading a property block for the server's reply, while setting and
 * removing only queue a request, which flush() pushes out. One shared object wraps Qt's own
 * connection; a caller with its own connection gets a separate one.
 */
#include "windowproperties.h"

#include <QGuiApplication>
#include <QtGui/qguiapplication_platform.h>

#include <xcb/xcb.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace
{

class XcbWindowProperties final : public WindowProperties
{
public:
    explicit XcbWindowProperties(xcb_connection_t *connection)
        : m_connection(connection)
    {
    }

    xcb_connection_t *connection() const { return m_connection; }

    Window root() override
    {
        return xcb_setup_roots_iterator(xcb_get_setup(m_connection)).data->root;
    }

    Atom atom(const QByteArray &name) override
    {
        xcb_intern_atom_reply_t *reply = xcb_intern_atom_reply(
            m_connection,
            xcb_intern_atom(m_connection, false, uint16_t(name.size()), name.constData()), nullptr);
        // No reply means the request failed. xcb allocates replies with malloc, so they go back
        // through free, which accepts null.
        const Atom found = reply ? reply->atom : noAtom;
        free(reply);
        return found;
    }

    std::optional<Property> get(Window window, Atom property, Atom type, quint32 maxItems) override
    {
        if (property == noAtom)
            return std::nullopt;
        // Offset and length count 32-bit units whatever the property's format: maxItems 4 reads up
        // to 16 bytes, which is 16 items at format 8.
        xcb_get_property_reply_t *reply = xcb_get_property_reply(
            m_connection,
            xcb_get_property(m_connection, false, window, property, type, 0, maxItems), nullptr);
        if (!reply)
            return std::nullopt;
        std::optional<Property> found;
        // A missing property still gets a reply, with type None; a null reply above means the
        // request itself failed.
        if (reply->type != XCB_ATOM_NONE) {
            const int bytes = xcb_get_property_value_length(reply);
            found = Property{
                reply->type, reply->format,
                QByteArray(static_cast<const char *>(xcb_get_property_value(reply)), bytes)};
        }
        free(reply);
        return found;
    }

    void set(Window window, Atom property, const Property &value) override
    {
        // The request wants a count of items, not bytes: 12 bytes at format 32 are 3 items. The
        // lower bound keeps a format of 0 from dividing by zero.
        const int itemBytes = std::max(1, value.format / 8);
        xcb_change_property(m_connection, XCB_PROP_MODE_REPLACE, window, property, value.type,
                            uint8_t(value.format), uint32_t(value.data.size() / itemBytes),
                            value.data.constData());
    }

    void remove(Window window, Atom property) override
    {
        xcb_delete_property(m_connection, window, property);
    }

    void flush() override { xcb_flush(m_connection); }

private:
    xcb_connection_t *m_connection;
};

} // namespace

std::vector<quint32> WindowProperties::Property::values32() const
{
    if (format != 32)
        return {};
    // Whole items only: 10 bytes give 2 values and the last 2 bytes are dropped.
    std::vector<quint32> values(size_t(data.size()) / 4);
    std::memcpy(values.data(), data.constData(), values.size() * 4);
    return values;
}

WindowProperties::Property WindowProperties::items32(Atom type, const std::vector<quint32> &values)
{
    return Property{
        type, 32,
        QByteArray(reinterpret_cast<const char *>(values.data()), qsizetype(values.size() * 4))};
}

WindowProperties *applicationWindowProperties()
{
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        return nullptr;
    auto *x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    if (!x11 || !x11->connection())
        return nullptr;
    static std::unique_ptr<XcbWindowProperties> properties;
    // A changed Qt connection replaces the object and destroys the old one, so callers should ask
    // again rather than keep the pointer.
    if (!properties || properties->connection() != x11->connection())
        properties = std::make_unique<XcbWindowProperties>(x11->connection());
    return properties.get();
}

std::unique_ptr<WindowProperties> windowPropertiesOn(xcb_connection_t *connection)
{
    return std::make_unique<XcbWindowProperties>(connection);
}
