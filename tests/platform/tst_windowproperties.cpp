/*
 * Drives the WindowProperties made by windowPropertiesOn against a running X server: atom lookup,
 * writing, reading and removing properties, and reading from an id that has no window. The tests
 * share one connection and one small window, both made in initTestCase, and are skipped altogether
 * when DISPLAY is empty. The connection has to outlive the WindowProperties built on it, which
 * sets the order of the cleanup.
 */
#include "windowproperties.h"

#include <QTest>

#include <xcb/xcb.h>

// The xcb side against the real server: what the fake stands in for.
class TestWindowProperties : public QObject
{
    Q_OBJECT

    xcb_connection_t *m_connection = nullptr;
    std::unique_ptr<WindowProperties> m_properties;
    xcb_window_t m_window = XCB_NONE;

private slots:
    void initTestCase()
    {
        if (qEnvironmentVariableIsEmpty("DISPLAY"))
            QSKIP("needs an X display");
        m_connection = xcb_connect(nullptr, nullptr);
        // xcb_connect returns an object even when it fails, so the error is asked for instead of a
        // null check.
        QVERIFY(!xcb_connection_has_error(m_connection));
        m_properties = windowPropertiesOn(m_connection);
        const xcb_screen_t *screen = xcb_setup_roots_iterator(xcb_get_setup(m_connection)).data;
        QCOMPARE(m_properties->root(), screen->root);
        m_window = xcb_generate_id(m_connection);
        xcb_create_window(m_connection, XCB_COPY_FROM_PARENT, m_window, screen->root, 0, 0, 10, 10,
                          0, XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual, 0, nullptr);
    }

    void cleanupTestCase()
    {
        m_properties.reset();
        // Still null after a skip, as the cleanup runs then too.
        if (m_connection)
            xcb_disconnect(m_connection);
    }

    void atomsAreTheServers()
    {
        const WindowProperties::Atom atom = m_properties->atom("_VELLORAN_TEST_PROPERTY");
        QVERIFY(atom != WindowProperties::noAtom);
        QCOMPARE(m_properties->atom("_VELLORAN_TEST_PROPERTY"), atom);
        // The predefined numbers the interface names.
        QCOMPARE(m_properties->atom("CARDINAL"), WindowProperties::cardinalType);
        QCOMPARE(m_properties->atom("WM_TRANSIENT_FOR"), WindowProperties::wmTransientFor);
    }

    void propertiesGoToTheServerAndBack()
    {
        using P = WindowProperties;
        const P::Atom name = m_properties->atom("_VELLORAN_TEST_PROPERTY");
        QVERIFY(!m_properties->get(m_window, name, P::anyType, 16));

        // 0xFFFFFFFF uses all 32 bits, so a narrower step on the way would show.
        const P::Property written = P::items32(P::cardinalType, {1, 0xFFFFFFFF, 3});
        m_properties->set(m_window, name, written);
        QCOMPARE(m_properties->get(m_window, name, P::cardinalType, 16), written);
        // The limit counts 32-bit units: 2 of the 3 written items come back.
        QCOMPARE(m_properties->get(m_window, name, P::anyType, 2)->values32(),
                 (std::vector<quint32>{1, 0xFFFFFFFF}));
        // Asked for another type, the server names the type and sends nothing.
        const auto otherType = m_properties->get(m_window, name, P::atomType, 16);
        QVERIFY(otherType);
        QCOMPARE(otherType->type, P::cardinalType);
        QVERIFY(otherType->data.isEmpty());

        // The length 3 is given because the zero byte would otherwise end the text after the a.
        const P::Property text{P::stringType, 8, QByteArray("a\0b", 3)};
        m_properties->set(m_window, P::wmClass, text);
        QCOMPARE(m_properties->get(m_window, P::wmClass, P::stringType, 16), text);

        m_properties->remove(m_window, name);
        QVERIFY(!m_properties->get(m_window, name, P::anyType, 16));
    }

    void aWindowThatIsGoneHasNothing()
    {
        // An id is reserved but no window is made for it, so the server answers with an error,
        // which get() must turn into an empty result.
        const xcb_window_t gone = xcb_generate_id(m_connection);
        QVERIFY(!m_properties->get(gone, WindowProperties::wmClass, WindowProperties::anyType, 16));
        m_properties->flush();
    }
};

QTEST_GUILESS_MAIN(TestWindowProperties)
#include "tst_windowproperties.moc"
