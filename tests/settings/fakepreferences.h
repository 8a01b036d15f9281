/*
 * Keeps preferences in a hash, so a test can seed stored bytes, count successful writes or make
 * writes fail.
 */
#pragma once

#include "preferences.h"

#include <QHash>

// In-memory preferences that record every write.
class FakePreferences final : public Preferences
{
public:
    QHash<QString, Value> values;
    int writes = 0;
    bool failWrites = false;

    Value read(const QString &key) const override { return values.value(key); }

    bool write(const QString &key, const QByteArray &bytes) override
    {
        if (failWrites)
            return false;
        ++writes;
        values.insert(key, {Status::Present, bytes});
        return true;
    }

    // Seeds a value without raising `writes`, whatever failWrites says.
    void set(const QString &key, const QByteArray &bytes)
    {
        values.insert(key, {Status::Present, bytes});
    }
};
