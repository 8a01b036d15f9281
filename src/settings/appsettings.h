#pragma once

#include "lockscene.h"
#include "look.h"
#include "playerids.h"

#include <QByteArray>
#include <QObject>
#include <QString>

#include <functional>
#include <optional>

class NotificationCenter;
class Preferences;

// The one settings record of the whole system, shared by every program of the
// user through the global preferences.
//
// Stored form: the UTF-8 bytes of one compact JSON object under the key
// `key`. The seven required members always appear (`lockScreen` and
// `widgets` as nested objects with the `Look` members); an absent optional
// field is left out, never written as null. Numbers are written in the
// shortest form that reads back to the same double. A reader needs every
// required member with the right JSON type, or the whole record is rejected;
// an optional member may be absent or null (both read as absent); other
// members are ignored.
//
// Newer settings are optional fields with the suffix "Setting", private to
// the record and read through computed properties with built-in defaults.
struct AppSettings {
    Q_GADGET
    Q_PROPERTY(bool spotifyOnly MEMBER spotifyOnly)
    Q_PROPERTY(bool hotlatchEnabled MEMBER hotlatchEnabled)
    Q_PROPERTY(Look lockScreen MEMBER lockScreen)
    Q_PROPERTY(Look widgets MEMBER widgets)
    Q_PROPERTY(bool showCantorel MEMBER showCantorel)
    Q_PROPERTY(bool showRecentlyPlayed MEMBER showRecentlyPlayed)
    Q_PROPERTY(bool showSystemWidget MEMBER showSystemWidget)
    Q_PROPERTY(bool liquidGlass READ liquidGlass WRITE setLiquidGlass)
    Q_PROPERTY(
        bool reframeShortcutEnabled READ reframeShortcutEnabled WRITE setReframeShortcutEnabled)
    Q_PROPERTY(bool showMenuBarIcon READ showMenuBarIcon WRITE setShowMenuBarIcon)
    Q_PROPERTY(double glassClarity READ glassClarity WRITE setGlassClarity)
    // The lock scene by its raw value ("classic", "vinyl", ...).
    Q_PROPERTY(QString lockScene READ lockSceneName WRITE setLockSceneName)
    // Seconds every song's lyrics are moved by (positive: earlier).
    Q_PROPERTY(double lyricsOffset READ lyricsOffset WRITE setLyricsOffset)

public:
    static inline const QString spotifyBundleID = QString::fromLatin1(spotifyAppId);
    static inline const QString key = QStringLiteral("com.brannoway.Velloran.settings");
    // Read only while `key` is absent; never written.
    static inline const QString legacyKey = QStringLiteral("com.brannoway.Nightquill.settings");

    // The five system-wide notifications, all without data.
    static inline const QString changedNotification =
        QStringLiteral("com.brannoway.Velloran.settingsChanged");
    static inline const QString resetPositionsNotification =
        QStringLiteral("com.brannoway.Velloran.resetWidgetPositions");
    static inline const QString reframeNotification =
        QStringLiteral("com.brannoway.Velloran.reframeWindows");
    static inline const QString saveLayoutNotification =
        QStringLiteral("com.brannoway.Velloran.saveWidgetLayout");
    static inline const QString originalLayoutNotification =
        QStringLiteral("com.brannoway.Velloran.originalWidgetLayout");

    bool spotifyOnly = true;     // ignore players other than Spotify
    bool hotlatchEnabled = true; // the shortcut agent registers its lock shortcut
    Look lockScreen;
    Look widgets;
    bool showCantorel = true;
    bool showRecentlyPlayed = true;
    bool showSystemWidget = true;

    AppSettings() = default;
    AppSettings(bool spotifyOnly, bool hotlatchEnabled, Look lockScreen, Look widgets,
                bool showCantorel, bool showRecentlyPlayed, bool showSystemWidget);

    bool liquidGlass() const { return liquidGlassSetting.value_or(true); }
    void setLiquidGlass(bool on) { liquidGlassSetting = on; }
    bool reframeShortcutEnabled() const { return reframeShortcutSetting.value_or(true); }
    void setReframeShortcutEnabled(bool on) { reframeShortcutSetting = on; }
    bool showMenuBarIcon() const { return menuBarIconSetting.value_or(true); }
    void setShowMenuBarIcon(bool on) { menuBarIconSetting = on; }
    double glassClarity() const { return glassClaritySetting.value_or(0.5); }
    void setGlassClarity(double clarity) { glassClaritySetting = clarity; }
    // `classic` when the stored string is absent or names no case; such a
    // string is kept and written back unchanged.
    LockScene lockScene() const;
    void setLockScene(LockScene scene) { lockSceneSetting = rawValue(scene); }
    QString lockSceneName() const { return rawValue(lockScene()); }
    // Ignores a name that is no case.
    void setLockSceneName(const QString &name);
    double lyricsOffset() const { return lyricsOffsetSetting.value_or(0.0); }
    void setLyricsOffset(double seconds) { lyricsOffsetSetting = seconds; }

    static constexpr Look::Range glassClarityRange{0, 1};
    // The looks and the glass clarity held to what a view can draw (see
    // Look::Range); NaN stays, for storedForm to refuse.
    AppSettings clamped() const;

    // Nothing when a number is not finite (JSON has no form for it).
    std::optional<QByteArray> storedForm() const;
    static std::optional<AppSettings> fromStoredForm(const QByteArray &bytes);

    // The stored settings, or the defaults. Reads `legacyKey` only when `key`
    // is absent; a value under `key` that cannot be read gives the defaults.
    // Numbers come clamped(). Never changes what is stored.
    static AppSettings load();
    static AppSettings load(const Preferences &preferences);

    enum class SaveResult { Saved, NotEncoded, NotWritten, NotAnnounced, NotLocked };
    // Writes the stored form durably under `key`, then posts
    // `changedNotification`. Nothing is written or posted when encoding fails,
    // and nothing is posted when the write fails.
    SaveResult save() const;
    SaveResult save(Preferences &preferences, NotificationCenter &notifications) const;

    // Loads the stored settings, applies `change`, saves and announces the
    // result, all while holding the lock of `key`, so that programs changing
    // settings at the same time (the settings tool, the tray's switches) each
    // keep their change. NotLocked (nothing written) when the lock cannot be
    // had.
    using Change = std::function<void(AppSettings &)>;
    static SaveResult update(const Change &change);
    static SaveResult update(Preferences &preferences, NotificationCenter &notifications,
                             const Change &change);

    // Every stored field, the nested looks included. An absent optional
    // field equals only another absent one; computed properties take no part.
    friend bool operator==(const AppSettings &, const AppSettings &) = default;

private:
    std::optional<bool> liquidGlassSetting;
    std::optional<bool> reframeShortcutSetting;
    std::optional<bool> menuBarIconSetting;
    std::optional<double> glassClaritySetting;
    std::optional<QString> lockSceneSetting;
    std::optional<double> lyricsOffsetSetting;

    friend struct AppSettingsCodec;
};
