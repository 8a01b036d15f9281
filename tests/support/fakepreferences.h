/*
 * Keeps preference values in a hash, with counters and failure switches that tests use directly.
 * lock() raises `held` until the returned object is destroyed, and write() checks it to count
 * writes made under a lock.
 */
#pragma once

#include "preferences.h"

#include <QHash>

// In-memory preferences that record every write.
class FakePreferences final : public Preferences
{
    struct Held : Lock {
        explicit Held(bool &flag)
            : flag(flag)
        {
            flag = true;
        }
        ~Held() override { flag = false; }
        // Refers to the owner's `held`, so a lock must not outlive its FakePreferences.
        bool &flag;
    };

public:
    QHash<QString, Value> values;
    int writes = 0;
    int writesUnderLock = 0;
    int locks = 0;
    bool held = false;
    bool failWrites = false;
    bool failLocks = false;

    Value read(const QString &key) const override { return values.value(key); }

    bool write(const QString &key, const QByteArray &bytes) override
    {
        if (failWrites)
            return false;
        ++writes;
        if (held)
            ++writesUnderLock;
        values.insert(key, {Status::Present, bytes});
        return true;
    }

    std::unique_ptr<Lock> lock(const QString &) override
    {
        // One lock covers all keys; asking again while it is held gives null.
        if (failLocks || held)
            return nullptr;
        ++locks;
        return std::make_unique<Held>(held);
    }

    void set(const QString &key, const QByteArray &bytes)
    {
        values.insert(key, {Status::Present, bytes});
    }
};
