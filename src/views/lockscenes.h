#pragma once

#include <QDate>
#include <QDateTime>
#include <QLocale>
#include <QObject>
#include <QString>
#include <QTime>
#include <QtQml/qqmlregistration.h>

// What the lock scenes compute that QML's numbers and dates cannot: the
// scene "shuffle" picks for a song (64-bit hashing), and the clock's time
// and date texts in the user's locale.
class LockScenes : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    explicit LockScenes(QObject *parent = nullptr);

    // The raw value of the scene to draw for a stored scene name and a
    // song: "shuffle" resolved from title and artist, any other case
    // unchanged, a name that is no case read as "classic".
    Q_INVOKABLE static QString resolvedScene(const QString &scene, const QString &title,
                                             const QString &artist);

    // Hour and minute as the locale writes them, with its AM/PM marker where
    // it uses one ("3:07 PM", "15:07").
    Q_INVOKABLE static QString timeText(const QDateTime &now);
    static QString timeText(QTime time, const QLocale &locale);
    // Full weekday name, day of the month and full month name, in the order
    // and form of the locale ("Tuesday, December 15", "Dienstag, 15. Dezember").
    Q_INVOKABLE static QString dateText(const QDateTime &now);
    static QString dateText(QDate date, const QLocale &locale);
};
