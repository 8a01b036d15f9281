#pragma once

#include "lyricsservice.h"

#include <QDialog>
#include <QList>

class LyricsControl;
class LyricsSceneModel;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;

// "Choose Lyrics…": a small window listing the LRCLIB uploads for the song
// on display (title, artist, album, duration, synced or plain, the first
// lines), a search by typed title and artist, and the song's choice: one of
// the uploads, "No Lyrics for This Song" or "Automatic". It goes through the
// same calls as `velloran lyrics` (LyricsControl), so both choose alike.
class LyricsChooser : public QDialog
{
    Q_OBJECT
public:
    LyricsChooser(LyricsSceneModel &model, LyricsControl &control, QWidget *parent = nullptr);

    // Fills the search with the song on display and looks its uploads up.
    void openForSong();

    // One line of the list: "Title — Artist — Album · 3:41 · synced", then
    // the preview.
    static QString itemText(const LyricsService::Candidate &candidate);

    QLineEdit *titleField() const { return m_title; }
    QLineEdit *artistField() const { return m_artist; }
    QListWidget *list() const { return m_list; }
    QLabel *status() const { return m_status; }
    QPushButton *useButton() const { return m_use; }

private:
    void search();
    void useSelected();
    void updateButtons();

    LyricsSceneModel &m_model;
    LyricsControl &m_control;
    QLineEdit *m_title;
    QLineEdit *m_artist;
    QListWidget *m_list;
    QLabel *m_status;
    QPushButton *m_search;
    QPushButton *m_use;
    QPushButton *m_none;
    QPushButton *m_automatic;
    QList<LyricsService::Candidate> m_candidates;
    quint64 m_generation = 0; // of searches: only the latest one's answer is shown
};
