#pragma once

#include "preferences.h"

#include <QLoggingCategory>

Q_DECLARE_LOGGING_CATEGORY(lcPreferences)

// The user's global preferences as a folder with one file per key, named by
// the key and holding the value's bytes:
//
//     $XDG_CONFIG_HOME/brannoway/GlobalPreferences/<key>
//
// Any program or person of the user may read and write these files. Writes go
// through DataFile::write (a temporary file in the same folder, synced and
// renamed over the key's file, the folder synced): readers see the old bytes
// or the new, never a mix. A read-modify-write of a key holds an flock on
// ".<key>.lock" in the same folder; the lock file is never removed.
class PreferencesFolder final : public Preferences
{
public:
    // Larger files are not preferences; they read as unreadable.
    static constexpr qint64 maxValueSize = 1024 * 1024;
    // How long lock() waits for another holder.
    static constexpr int lockTimeoutMs = 10000;

    explicit PreferencesFolder(QString path);

    // The folder for the current user (honours XDG_CONFIG_HOME and
    // QStandardPaths' test mode).
    static QString standardPath();

    QString path() const { return m_path; }
    QString filePath(const QString &key) const;
    QString lockFilePath(const QString &key) const;

    Value read(const QString &key) const override;
    bool write(const QString &key, const QByteArray &bytes) override;
    std::unique_ptr<Lock> lock(const QString &key) override;

private:
    QString m_path;
};
