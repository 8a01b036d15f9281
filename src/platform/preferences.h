#pragma once

#include <QByteArray>
#include <QString>

#include <memory>

// The user's global preferences: named byte values that every program of the
// user reads and writes, the way settings are shared between processes.
//
// Narrow on purpose so tests can put an in-memory fake in its place.
class Preferences
{
public:
    enum class Status {
        Absent,     // nothing stored under the key
        Unreadable, // something is there, but not a value we can read
        Present,
    };

    struct Value {
        Status status = Status::Absent;
        QByteArray bytes; // set only when Present
    };

    virtual ~Preferences() = default;

    // Never blocks on odd files and never changes what is stored.
    virtual Value read(const QString &key) const = 0;

    // Replaces the value under `key`. On true the new bytes are durable and no
    // reader, in this process or another, ever saw a partial value.
    virtual bool write(const QString &key, const QByteArray &bytes) = 0;

    // Held while a program loads, changes and saves a key, so that two
    // programs changing it at once both keep their change.
    class Lock
    {
    public:
        virtual ~Lock() = default;
    };

    // Waits (boundedly) until no other holder has `key` locked and locks it
    // until the returned handle is destroyed. Nothing when the lock cannot be
    // had; the caller then should not write.
    virtual std::unique_ptr<Lock> lock(const QString &key) = 0;

    // A key names one entry and nothing else: not empty, no path separator, no
    // NUL, not "." or "..".
    static bool isValidKey(const QString &key);
};
