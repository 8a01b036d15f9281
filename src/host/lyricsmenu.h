#pragma once

#include <QObject>
#include <QPoint>
#include <QString>

#include <functional>
#include <memory>

class LyricsSceneModel;
class QMenu;

// The lyrics widget's right-click menu: the timing of the song on display,
// moved in steps of 0.1 s ("Lyrics Earlier", "Lyrics Later") or set back
// ("Reset Timing"), with the current value shown at its top; and whether
// the song has lyrics ("Choose Lyrics…", "No Lyrics for This Song",
// "Automatic"). Each choice takes effect at once and is kept for the song.
class LyricsMenu : public QObject
{
    Q_OBJECT
public:
    static constexpr double step = 0.1;

    explicit LyricsMenu(LyricsSceneModel &model, QObject *parent = nullptr);
    ~LyricsMenu() override;

    // Opens the menu at a point of the screen, without waiting for it.
    void popup(const QPoint &globalPosition);
    // Built afresh from the model before every showing.
    QMenu *menu() const { return m_menu.get(); }

    // What "Choose Lyrics…" opens; without it the item is not offered.
    void setChooseLyrics(std::function<void()> open) { m_chooseLyrics = std::move(open); }

    // "+0.3 s" / "−0.2 s" / "0.0 s".
    static QString formatOffset(double seconds);
    // The line at the top of the menu.
    static QString timingText(double songOffset, double totalOffset);

private:
    void rebuild();

    LyricsSceneModel &m_model;
    std::unique_ptr<QMenu> m_menu;
    std::function<void()> m_chooseLyrics;
};
