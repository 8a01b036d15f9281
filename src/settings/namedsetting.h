#pragma once

#include "appsettings.h"

#include <QMetaProperty>
#include <QString>
#include <QVariant>

#include <optional>
#include <vector>

// The settings by their dotted names: a property of the record
// ("spotifyOnly", "lockScene") or a property of one of its looks
// ("widgets.lyricsSize", "lockScreen.coverGlow"). The one table the command
// line and the settings window both change the record through. It is read
// from the record's own properties, so a setting added there has a name here.
struct NamedSetting {
    enum class Kind { Boolean, Number, Scene };

    QString name;
    Kind kind;
    // The numbers a view can draw, for numbers that have such a bound.
    std::optional<Look::Range> range;

    QVariant get(const AppSettings &settings) const;
    // `value` must be one of this setting's kind (checked() or parsed()).
    void set(AppSettings &settings, const QVariant &value) const;

    // `value` as this setting's kind, or nothing when it is another kind: a
    // bool for a switch, a finite number that is neither a bool nor a text,
    // the raw name of a lock scene.
    std::optional<QVariant> checked(const QVariant &value) const;
    // The same from typed text: "true" or "false", a finite number, a lock
    // scene's raw name; exactly, no other spellings.
    std::optional<QVariant> parsed(const QString &text) const;
    // What the setting takes, in words: "true or false", "a number", "one
    // of classic, ...".
    QString kindDescription() const;

    // Every setting, the record's properties in their order, a look's right
    // after the look's name would be.
    static const std::vector<NamedSetting> &all();
    // Nothing for a name that is not a setting.
    static const NamedSetting *find(const QString &name);

    QMetaProperty property;
    std::optional<QMetaProperty> lookProperty;
};
