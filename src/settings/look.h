#pragma once

#include <QObject>

#include <algorithm>
#include <optional>

// An appearance record: one for the lock scenes, one for the desktop widgets.
//
// The two optional fields are later additions; they stay absent until
// written and are read through `coverSize` and `singAlong`, which supply the
// built-in defaults.
struct Look {
    Q_GADGET
    Q_PROPERTY(double backgroundSpeed MEMBER backgroundSpeed)
    Q_PROPERTY(double backgroundDarkness MEMBER backgroundDarkness)
    Q_PROPERTY(bool coverGlow MEMBER coverGlow)
    Q_PROPERTY(double lyricsSize MEMBER lyricsSize)
    Q_PROPERTY(double coverSize READ coverSize WRITE setCoverSize)
    Q_PROPERTY(bool singAlong READ singAlong WRITE setSingAlong)

public:
    double backgroundSpeed = 4.0;    // drifting background speed factor; 0 freezes it
    double backgroundDarkness = 0.7; // opacity of the dark veil, 0 to 1
    bool coverGlow = true;
    double lyricsSize = 1.0; // scale factor of the lyric text
    std::optional<double> coverSizeSetting;
    std::optional<bool> singAlongSetting;

    Look() = default;
    explicit Look(double backgroundSpeed, double backgroundDarkness = 0.7, bool coverGlow = true,
                  double lyricsSize = 1.0)
        : backgroundSpeed(backgroundSpeed)
        , backgroundDarkness(backgroundDarkness)
        , coverGlow(coverGlow)
        , lyricsSize(lyricsSize)
    {
    }

    // Scale factor of the cover.
    double coverSize() const { return coverSizeSetting.value_or(1.0); }
    void setCoverSize(double size) { coverSizeSetting = size; }
    // Word-by-word lighting of the current line.
    bool singAlong() const { return singAlongSetting.value_or(true); }
    void setSingAlong(bool on) { singAlongSetting = on; }

    // The numbers a view can draw. Beyond them the text or the cover no
    // longer fits any screen, or the motion is a blur; the stored settings
    // are held to them as they are read and as they are set.
    struct Range {
        double lowest;
        double highest;
        double clamp(double value) const { return std::clamp(value, lowest, highest); }
    };
    static constexpr Range backgroundSpeedRange{-10, 10};
    static constexpr Range backgroundDarknessRange{0, 1};
    static constexpr Range lyricsSizeRange{0.25, 4};
    static constexpr Range coverSizeRange{0.25, 2};

    // Every number held to its range; absent optionals stay absent.
    Look clamped() const
    {
        Look look = *this;
        look.backgroundSpeed = backgroundSpeedRange.clamp(backgroundSpeed);
        look.backgroundDarkness = backgroundDarknessRange.clamp(backgroundDarkness);
        look.lyricsSize = lyricsSizeRange.clamp(lyricsSize);
        if (coverSizeSetting)
            look.coverSizeSetting = coverSizeRange.clamp(*coverSizeSetting);
        return look;
    }

    // Field by field; an absent optional equals only another absent one.
    friend bool operator==(const Look &, const Look &) = default;
};
