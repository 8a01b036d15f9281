// Telling a changed property from a repeated one: values are compared by
// their canonical text, which for a long string (a data: cover URL of many
// megabytes) is its length and hash rather than a second copy.
#include "dbusvalue.h"

#include <QTest>

#include <dbus/dbus.h>

#include <string>
#include <vector>

namespace
{

// The values as read back from a message carrying `texts` as strings.
std::vector<mpris::DBusValue> readStrings(const std::vector<std::string> &texts)
{
    DBusMessage *message = dbus_message_new_signal("/a", "a.b", "c");
    DBusMessageIter append;
    dbus_message_iter_init_append(message, &append);
    for (const std::string &text : texts) {
        const char *s = text.c_str();
        dbus_message_iter_append_basic(&append, DBUS_TYPE_STRING, &s);
    }
    std::vector<mpris::DBusValue> values;
    DBusMessageIter read;
    if (dbus_message_iter_init(message, &read)) {
        do
            values.push_back(mpris::DBusValue::read(&read));
        while (dbus_message_iter_next(&read));
    }
    dbus_message_unref(message);
    return values;
}

} // namespace

class DBusValueTest : public QObject
{
    Q_OBJECT
private slots:
    void longStringsCompareByContent()
    {
        const std::string url = "data:image/png;base64," + std::string(3 * 1024 * 1024, 'A');
        std::string changedAtEnd = url;
        changedAtEnd.back() = 'B';
        const auto values = readStrings({url, url, changedAtEnd, url + "A", "short", "short"});
        QCOMPARE(values.size(), std::size_t(6));
        QCOMPARE(values[0].text, url); // the text itself is whole
        QCOMPARE(values[0].canonical, values[1].canonical);
        QVERIFY(values[0].canonical != values[2].canonical);
        QVERIFY(values[0].canonical != values[3].canonical);
        QVERIFY(values[0].canonical.size() < 100);
        QCOMPARE(values[4].canonical, values[5].canonical);
        QVERIFY(values[4].canonical != values[0].canonical);
    }
};

QTEST_APPLESS_MAIN(DBusValueTest)
#include "tst_dbusvalue.moc"
