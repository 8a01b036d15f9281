/*
 * Builds the timing and choice menu from the scene model and sends each pick straight back to it.
 * The menu keeps no state of its own: rebuild() runs whenever it is about to show and reads the
 * offsets and the choice anew. It also runs once at construction, so menu() has its items before
 * the first showing.
 */
#include "lyricsmenu.h"

#include "lyricsscenemodel.h"

#include <QMenu>

#include <cmath>

LyricsMenu::LyricsMenu(LyricsSceneModel &model, QObject *parent)
    : QObject(parent)
    , m_model(model)
    , m_menu(std::make_unique<QMenu>())
{
    connect(m_menu.get(), &QMenu::aboutToShow, this, &LyricsMenu::rebuild);
    rebuild();
}

// Defined here because deleting the QMenu needs its full type, which the header only declares.
LyricsMenu::~LyricsMenu() = default;

QString LyricsMenu::formatOffset(double seconds)
{
    // Rounded before the zero test, so -0.04 reads 0.0 s without a sign, while 0.26 reads +0.3 s.
    const double tenths = std::round(seconds * 10) / 10;
    if (tenths == 0)
        return QStringLiteral("0.0 s");
    // A real minus sign, as the plus sign stands beside it.
    return (tenths > 0 ? QStringLiteral("+") : QStringLiteral("\u2212")) +
           QString::number(std::abs(tenths), 'f', 1) + QStringLiteral(" s");
}

// For example 0.3 and 0.5 give "Timing: +0.3 s (+0.5 s in all)". Comparing in tenths leaves the
// second part out for 0.3 and 0.32, which would read the same.
QString LyricsMenu::timingText(double songOffset, double totalOffset)
{
    QString text = tr("Timing: %1").arg(formatOffset(songOffset));
    // What the song's lyrics move by in all, when the setting for every song
    // or the lyrics' own tag add to it.
    if (std::round(totalOffset * 10) != std::round(songOffset * 10))
        text += tr(" (%1 in all)").arg(formatOffset(totalOffset));
    return text;
}

void LyricsMenu::rebuild()
{
    // Deletes the previous actions, so pointers to them must not be kept across showings; the
    // object names set below are the way to find an item again.
    m_menu->clear();
    const bool song = m_model.hasSong();
    QAction *timing = m_menu->addAction(timingText(m_model.songOffset(), m_model.lyricsOffset()));
    timing->setObjectName(QStringLiteral("timing"));
    timing->setEnabled(false);
    m_menu->addSeparator();
    // A positive offset brings the lines earlier, hence plus here and minus for later.
    QAction *earlier =
        m_menu->addAction(tr("Lyrics Earlier"), this, [this] { m_model.shiftSongOffset(step); });
    earlier->setObjectName(QStringLiteral("earlier"));
    QAction *later =
        m_menu->addAction(tr("Lyrics Later"), this, [this] { m_model.shiftSongOffset(-step); });
    later->setObjectName(QStringLiteral("later"));
    QAction *reset =
        m_menu->addAction(tr("Reset Timing"), this, [this] { m_model.setSongOffset(0); });
    reset->setObjectName(QStringLiteral("reset"));
    earlier->setEnabled(song);
    later->setEnabled(song);
    // Compares the exact offset, not the rounded text, so an offset of 0.04 shows as 0.0 s and can
    // still be reset.
    reset->setEnabled(song && m_model.songOffset() != 0);

    m_menu->addSeparator();
    if (m_chooseLyrics) {
        QAction *choose = m_menu->addAction(tr("Choose Lyrics…"), this, [this] {
            // Tested again when picked, since the function can be replaced after the menu was
            // built and calling an empty one throws.
            if (m_chooseLyrics)
                m_chooseLyrics();
        });
        choose->setObjectName(QStringLiteral("choose"));
        choose->setEnabled(song);
    }
    const bool none = m_model.noLyricsChosen();
    QAction *noLyrics = m_menu->addAction(tr("No Lyrics for This Song"), this,
                                          [this] { m_model.setNoLyricsChosen(true); });
    noLyrics->setObjectName(QStringLiteral("noLyrics"));
    noLyrics->setCheckable(true);
    noLyrics->setChecked(song && none);
    QAction *automatic =
        m_menu->addAction(tr("Automatic"), this, [this] { m_model.setNoLyricsChosen(false); });
    automatic->setObjectName(QStringLiteral("automatic"));
    automatic->setCheckable(true);
    // With an upload chosen by hand neither this item nor the one above is checked.
    automatic->setChecked(song && !none && !m_model.chosenUpload());
    noLyrics->setEnabled(song);
    automatic->setEnabled(song);
}

void LyricsMenu::popup(const QPoint &globalPosition)
{
    // Returns at once; showing the menu emits aboutToShow, which runs rebuild() first.
    m_menu->popup(globalPosition);
}
