/*
 * Flattens the settings record and its nested looks into one table of dotted names, and reads,
 * checks and writes single settings through the entries. The table comes from the meta-objects of
 * AppSettings and Look; an entry holds the record's property and, for a member of a look, the
 * property inside that look as well. A caller finds an entry by name, brings its input to the
 * entry's kind with checked() or parsed(), and passes the result to set(), which checks nothing
 * itself. Ranges are only recorded here: no step in this code clamps a number.
 */
#include "namedsetting.h"

#include <QStringList>

#include <cmath>

namespace
{

// A property whose type has no case here is left out of the table, so a setting of a new type
// needs a case here, a Kind, and handling in checked(), parsed() and kindDescription().
std::optional<NamedSetting::Kind> kindOf(const QMetaProperty &property)
{
    switch (property.metaType().id()) {
    case QMetaType::Bool:
        return NamedSetting::Kind::Boolean;
    case QMetaType::Double:
        return NamedSetting::Kind::Number;
    case QMetaType::QString:
        // The record's one text property: the lock scene by its raw value.
        return NamedSetting::Kind::Scene;
    default:
        return std::nullopt;
    }
}

// The part after the last dot decides, so both looks share their bounds: "widgets.lyricsSize" and
// "lockScreen.lyricsSize" both give 0.25 to 4. The strings must match the property names exactly.
// A number without a bound, such as "lyricsOffset", gives nothing.
std::optional<Look::Range> rangeOf(const QString &name)
{
    const QString last = name.section(QLatin1Char('.'), -1);
    if (name.contains(QLatin1Char('.'))) {
        if (last == QLatin1String("backgroundSpeed"))
            return Look::backgroundSpeedRange;
        if (last == QLatin1String("backgroundDarkness"))
            return Look::backgroundDarknessRange;
        if (last == QLatin1String("lyricsSize"))
            return Look::lyricsSizeRange;
        if (last == QLatin1String("coverSize"))
            return Look::coverSizeRange;
    } else if (name == QLatin1String("glassClarity")) {
        return AppSettings::glassClarityRange;
    }
    return std::nullopt;
}

} // namespace

QVariant NamedSetting::get(const AppSettings &settings) const
{
    const QVariant value = property.readOnGadget(&settings);
    if (!lookProperty)
        return value;
    const Look look = value.value<Look>();
    return lookProperty->readOnGadget(&look);
}

void NamedSetting::set(AppSettings &settings, const QVariant &value) const
{
    if (!lookProperty) {
        property.writeOnGadget(&settings, value);
        return;
    }
    // The look is read out as a copy, so changing its member does not touch the record. The last
    // write puts the whole look back, with its other members as they were.
    Look look = property.readOnGadget(&settings).value<Look>();
    lookProperty->writeOnGadget(&look, value);
    property.writeOnGadget(&settings, QVariant::fromValue(look));
}

std::optional<QVariant> NamedSetting::checked(const QVariant &value) const
{
    const int type = value.metaType().id();
    switch (kind) {
    case Kind::Boolean:
        if (type != QMetaType::Bool)
            return std::nullopt;
        return value;
    case Kind::Number: {
        bool ok = false;
        const double number = value.toDouble(&ok);
        // A QVariant converts true to 1 and the text "2" to 2 with ok set, so these two types are
        // refused by name. An integer 3 passes and comes back as the double 3.0.
        if (!ok || !std::isfinite(number) || type == QMetaType::Bool || type == QMetaType::QString)
            return std::nullopt;
        return QVariant(number);
    }
    case Kind::Scene:
        if (type != QMetaType::QString || !lockSceneFromRawValue(value.toString()))
            return std::nullopt;
        return value;
    }
    return std::nullopt;
}

std::optional<QVariant> NamedSetting::parsed(const QString &text) const
{
    switch (kind) {
    case Kind::Boolean:
        if (text == QLatin1String("true"))
            return QVariant(true);
        if (text == QLatin1String("false"))
            return QVariant(false);
        return std::nullopt;
    case Kind::Number: {
        bool ok = false;
        const double d = text.toDouble(&ok);
        if (!ok || !std::isfinite(d))
            return std::nullopt;
        return QVariant(d);
    }
    case Kind::Scene:
        if (const auto scene = lockSceneFromRawValue(text))
            return QVariant(rawValue(*scene));
        return std::nullopt;
    }
    return std::nullopt;
}

QString NamedSetting::kindDescription() const
{
    switch (kind) {
    case Kind::Boolean:
        return QStringLiteral("true or false");
    case Kind::Number:
        return QStringLiteral("a number");
    case Kind::Scene: {
        QStringList names;
        for (LockScene scene : allLockScenes)
            names << rawValue(scene);
        return QStringLiteral("one of ") + names.join(QLatin1String(", "));
    }
    }
    return {};
}

const std::vector<NamedSetting> &NamedSetting::all()
{
    static const std::vector<NamedSetting> table = [] {
        std::vector<NamedSetting> t;
        const QMetaObject &record = AppSettings::staticMetaObject;
        const QMetaObject &look = Look::staticMetaObject;
        for (int i = record.propertyOffset(); i < record.propertyCount(); ++i) {
            const QMetaProperty property = record.property(i);
            if (!property.isWritable())
                continue;
            // A look gets no entry of its own, only its members do: "lockScreen.coverGlow" is a
            // name, "lockScreen" is not.
            if (property.metaType() == QMetaType::fromType<Look>()) {
                for (int j = look.propertyOffset(); j < look.propertyCount(); ++j) {
                    const QMetaProperty inner = look.property(j);
                    const auto kind = kindOf(inner);
                    if (!kind || !inner.isWritable())
                        continue;
                    const QString name = QLatin1String(property.name()) + QLatin1Char('.') +
                                         QLatin1String(inner.name());
                    t.push_back({name, *kind, rangeOf(name), property, inner});
                }
            } else if (const auto kind = kindOf(property)) {
                const QString name = QLatin1String(property.name());
                t.push_back({name, *kind, rangeOf(name), property, std::nullopt});
            }
        }
        return t;
    }();
    return table;
}

// The table is static and does not change once built, so the returned pointer stays valid until
// the program ends. The match is case-sensitive.
const NamedSetting *NamedSetting::find(const QString &name)
{
    for (const NamedSetting &s : all()) {
        if (s.name == name)
            return &s;
    }
    return nullptr;
}
