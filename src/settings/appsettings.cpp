/*
 * Turns the settings record into compact JSON and back, and loads, saves and updates it through a
 * preferences store. Loading decodes the stored bytes and clamps the result, giving plain defaults
 * when nothing usable is stored. Saving encodes, writes and then announces the change, stopping at
 * the first step that fails. Saving alone takes no lock; update() holds the key's lock around a
 * fresh load, the caller's change and the save, so a change to existing settings belongs there.
 */
#include "appsettings.h"

#include "notificationcenter.h"
#include "preferencesfolder.h"
#include "settingslog.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>

#include <cmath>

// Takes just the members that a stored record must have. The optional ones, whose names end in
// Setting, keep their own initial values.
AppSettings::AppSettings(bool spotifyOnly, bool hotlatchEnabled, Look lockScreen, Look widgets,
                         bool showCantorel, bool showRecentlyPlayed, bool showSystemWidget)
    : spotifyOnly(spotifyOnly)
    , hotlatchEnabled(hotlatchEnabled)
    , lockScreen(lockScreen)
    , widgets(widgets)
    , showCantorel(showCantorel)
    , showRecentlyPlayed(showRecentlyPlayed)
    , showSystemWidget(showSystemWidget)
{
}

LockScene AppSettings::lockScene() const
{
    if (!lockSceneSetting)
        return LockScene::classic;
    // An unknown name shows as classic, but the stored string is left alone, so saving the record
    // again writes the same name back.
    return lockSceneFromRawValue(*lockSceneSetting).value_or(LockScene::classic);
}

// Works on a copy and leaves the original unchanged. Fields not limited here, such as
// lyricsOffsetSetting, pass through as they are.
AppSettings AppSettings::clamped() const
{
    AppSettings settings = *this;
    settings.lockScreen = lockScreen.clamped();
    settings.widgets = widgets.clamped();
    // An unset clarity stays unset, so clamping does not turn a missing choice into a stored one.
    if (glassClaritySetting)
        settings.glassClaritySetting = glassClarityRange.clamp(*glassClaritySetting);
    return settings;
}

void AppSettings::setLockSceneName(const QString &name)
{
    // An unknown name leaves the current scene as it was.
    if (const auto scene = lockSceneFromRawValue(name))
        setLockScene(*scene);
}

// The JSON member names are the field names.
struct AppSettingsCodec {
    // Reading: each returns false when the member is missing (required) or of
    // the wrong JSON type, which rejects the whole record. A number too large
    // for a double counts as the wrong type: it could never be written back.
    static bool read(const QJsonObject &o, QLatin1String name, bool &out)
    {
        // A missing member yields an undefined value, for which isBool() is false. The output is
        // overwritten even then, so a caller must drop the record on false.
        const QJsonValue v = o.value(name);
        out = v.toBool();
        return v.isBool();
    }
    static bool read(const QJsonObject &o, QLatin1String name, double &out)
    {
        const QJsonValue v = o.value(name);
        out = v.toDouble();
        return v.isDouble() && std::isfinite(out);
    }
    static bool read(const QJsonObject &o, QLatin1String name, Look &out)
    {
        const QJsonValue v = o.value(name);
        // A bad member inside the nested look makes this false too, and so rejects the whole
        // settings record.
        return v.isObject() && readLook(v.toObject(), out);
    }
    // Absent and null both read as absent.
    template <typename T>
    static bool read(const QJsonObject &o, QLatin1String name, std::optional<T> &out)
    {
        const QJsonValue v = o.value(name);
        if (v.isUndefined() || v.isNull()) {
            // Clears what the field held before, so a missing member ends up unset whatever the
            // record started with.
            out.reset();
            return true;
        }
        // The branch is chosen at compile time from the field's type; anything but bool and double
        // is read as a string. A member that is present with the wrong type fails, unlike an
        // absent one.
        if constexpr (std::is_same_v<T, bool>) {
            if (!v.isBool())
                return false;
            out = v.toBool();
        } else if constexpr (std::is_same_v<T, double>) {
            if (!v.isDouble() || !std::isfinite(v.toDouble()))
                return false;
            out = v.toDouble();
        } else {
            if (!v.isString())
                return false;
            out = v.toString();
        }
        return true;
    }

    static bool readLook(const QJsonObject &o, Look &look)
    {
        // The type of each field picks the overload: the plain fields are required, while the two
        // optional ones may be missing. The chain stops at the first failure and leaves the look
        // partly filled.
        return read(o, QLatin1String("backgroundSpeed"), look.backgroundSpeed) &&
               read(o, QLatin1String("backgroundDarkness"), look.backgroundDarkness) &&
               read(o, QLatin1String("coverGlow"), look.coverGlow) &&
               read(o, QLatin1String("lyricsSize"), look.lyricsSize) &&
               read(o, QLatin1String("coverSizeSetting"), look.coverSizeSetting) &&
               read(o, QLatin1String("singAlongSetting"), look.singAlongSetting);
    }

    static bool readSettings(const QJsonObject &o, AppSettings &s)
    {
        // Members not named here are ignored, and since writing builds a new object from the
        // fields, they do not survive a later save. A new field should be optional if records
        // stored without it are still to load.
        return read(o, QLatin1String("spotifyOnly"), s.spotifyOnly) &&
               read(o, QLatin1String("hotlatchEnabled"), s.hotlatchEnabled) &&
               read(o, QLatin1String("lockScreen"), s.lockScreen) &&
               read(o, QLatin1String("widgets"), s.widgets) &&
               read(o, QLatin1String("showCantorel"), s.showCantorel) &&
               read(o, QLatin1String("showRecentlyPlayed"), s.showRecentlyPlayed) &&
               read(o, QLatin1String("showSystemWidget"), s.showSystemWidget) &&
               read(o, QLatin1String("liquidGlassSetting"), s.liquidGlassSetting) &&
               read(o, QLatin1String("reframeShortcutSetting"), s.reframeShortcutSetting) &&
               read(o, QLatin1String("menuBarIconSetting"), s.menuBarIconSetting) &&
               read(o, QLatin1String("glassClaritySetting"), s.glassClaritySetting) &&
               read(o, QLatin1String("lockSceneSetting"), s.lockSceneSetting) &&
               read(o, QLatin1String("lyricsOffsetSetting"), s.lyricsOffsetSetting);
    }

    // Writing: false when a number is not finite.
    template <typename T> static bool write(QJsonObject &o, QLatin1String name, const T &value)
    {
        // JSON has no infinity or NaN, and Qt would write null in their place. Reading null back
        // into a required number fails, which would cost the user the whole record.
        if constexpr (std::is_same_v<T, double>) {
            if (!std::isfinite(value))
                return false;
        }
        o.insert(name, value);
        return true;
    }
    template <typename T>
    static bool write(QJsonObject &o, QLatin1String name, const std::optional<T> &value)
    {
        // An unset value succeeds without adding a member, which reads back as unset. For a set
        // one, the dereferenced value selects the plain overload above.
        return !value || write(o, name, *value);
    }

    static std::optional<QJsonObject> writeLook(const Look &look)
    {
        QJsonObject o;
        const bool ok = write(o, QLatin1String("backgroundSpeed"), look.backgroundSpeed) &&
                        write(o, QLatin1String("backgroundDarkness"), look.backgroundDarkness) &&
                        write(o, QLatin1String("coverGlow"), look.coverGlow) &&
                        write(o, QLatin1String("lyricsSize"), look.lyricsSize) &&
                        write(o, QLatin1String("coverSizeSetting"), look.coverSizeSetting) &&
                        write(o, QLatin1String("singAlongSetting"), look.singAlongSetting);
        if (!ok)
            return std::nullopt;
        return o;
    }

    static std::optional<QJsonObject> writeSettings(const AppSettings &s)
    {
        // The looks are encoded first because they can fail; the plain booleans below cannot.
        const auto lockScreen = writeLook(s.lockScreen);
        const auto widgets = writeLook(s.widgets);
        if (!lockScreen || !widgets)
            return std::nullopt;
        QJsonObject o;
        o.insert(QLatin1String("spotifyOnly"), s.spotifyOnly);
        o.insert(QLatin1String("hotlatchEnabled"), s.hotlatchEnabled);
        o.insert(QLatin1String("lockScreen"), *lockScreen);
        o.insert(QLatin1String("widgets"), *widgets);
        o.insert(QLatin1String("showCantorel"), s.showCantorel);
        o.insert(QLatin1String("showRecentlyPlayed"), s.showRecentlyPlayed);
        o.insert(QLatin1String("showSystemWidget"), s.showSystemWidget);
        // These names must match the ones in readSettings: a misspelt optional member would not
        // fail there but silently read as unset.
        const bool ok =
            write(o, QLatin1String("liquidGlassSetting"), s.liquidGlassSetting) &&
            write(o, QLatin1String("reframeShortcutSetting"), s.reframeShortcutSetting) &&
            write(o, QLatin1String("menuBarIconSetting"), s.menuBarIconSetting) &&
            write(o, QLatin1String("glassClaritySetting"), s.glassClaritySetting) &&
            write(o, QLatin1String("lockSceneSetting"), s.lockSceneSetting) &&
            write(o, QLatin1String("lyricsOffsetSetting"), s.lyricsOffsetSetting);
        if (!ok)
            return std::nullopt;
        return o;
    }
};

std::optional<QByteArray> AppSettings::storedForm() const
{
    const auto object = AppSettingsCodec::writeSettings(*this);
    if (!object)
        return std::nullopt;
    // Qt writes doubles in the shortest form that reads back to the same value.
    return QJsonDocument(*object).toJson(QJsonDocument::Compact);
}

std::optional<AppSettings> AppSettings::fromStoredForm(const QByteArray &bytes)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
    // The object test is needed besides the error: a document such as [1] parses without error but
    // holds no members to read.
    if (error.error != QJsonParseError::NoError || !document.isObject()) {
        qCDebug(lcSettings) << "stored settings are not a JSON object:" << error.errorString();
        return std::nullopt;
    }
    // Decoding goes into a local record, so one that fails halfway never reaches the caller.
    AppSettings settings;
    if (!AppSettingsCodec::readSettings(document.object(), settings)) {
        qCDebug(lcSettings) << "stored settings lack a member or hold one of the wrong type";
        return std::nullopt;
    }
    return settings;
}

AppSettings AppSettings::load()
{
    return load(PreferencesFolder(PreferencesFolder::standardPath()));
}

AppSettings AppSettings::load(const Preferences &preferences)
{
    Preferences::Value value = preferences.read(key);
    // Just an absent key falls back to the legacy one; an unreadable entry does not, so older
    // settings never stand in for a damaged record. Nothing is migrated here: the next successful
    // save writes the current key, which is then found first.
    if (value.status == Preferences::Status::Absent)
        value = preferences.read(legacyKey);
    if (value.status != Preferences::Status::Present) {
        if (value.status == Preferences::Status::Unreadable)
            qCDebug(lcSettings) << "stored settings are unreadable; using the defaults";
        return AppSettings();
    }
    // Clamping happens on loading, not on saving: a value out of range can be stored, but the next
    // load brings it back within its limits.
    if (std::optional<AppSettings> decoded = fromStoredForm(value.bytes))
        return decoded->clamped();
    return AppSettings();
}

AppSettings::SaveResult AppSettings::save() const
{
    PreferencesFolder preferences(PreferencesFolder::standardPath());
    return save(preferences, NotificationCenter::distributed());
}

AppSettings::SaveResult AppSettings::save(Preferences &preferences,
                                          NotificationCenter &notifications) const
{
    // Encoding comes before the store is touched, so a record that cannot be encoded leaves the
    // earlier bytes in place.
    const auto bytes = storedForm();
    if (!bytes) {
        qCDebug(lcSettings) << "settings hold a number JSON cannot store; not saved";
        return SaveResult::NotEncoded;
    }
    if (!preferences.write(key, *bytes)) {
        qCDebug(lcSettings) << "could not write the settings";
        return SaveResult::NotWritten;
    }
    // Posted after the write, so that an observer who loads on hearing it finds the new values.
    // NotAnnounced therefore means the settings are stored and just the message failed.
    if (!notifications.post(changedNotification))
        return SaveResult::NotAnnounced;
    return SaveResult::Saved;
}

AppSettings::SaveResult AppSettings::update(const Change &change)
{
    PreferencesFolder preferences(PreferencesFolder::standardPath());
    return update(preferences, NotificationCenter::distributed(), change);
}

AppSettings::SaveResult AppSettings::update(Preferences &preferences,
                                            NotificationCenter &notifications, const Change &change)
{
    // Held until the function returns, after the save. Without it, two programs could load the
    // same record, one changing lockScreen and the other widgets, and the later write would undo
    // the earlier change.
    const std::unique_ptr<Preferences::Lock> lock = preferences.lock(key);
    if (!lock) {
        qCDebug(lcSettings) << "could not lock the settings; not changed";
        return SaveResult::NotLocked;
    }
    // Must come after locking, so that it sees the last holder's write. If nothing usable is
    // stored, the change is applied to the defaults.
    AppSettings settings = load(preferences);
    // Runs with the lock held, so a slow change keeps other programs waiting for it.
    change(settings);
    return settings.save(preferences, notifications);
}
