/*
 * Runs the dialog that searches for lyrics and applies the listener's pick to the song on display.
 * The two text fields feed search(), whose answer arrives later through
 * LyricsControl::findCandidates and fills m_list and m_candidates in the same order, so a list row
 * doubles as an index into m_candidates. useSelected() turns that row into an upload id and hands
 * it to LyricsControl::choose, while the other two choices go straight to the model.
 * updateButtons() runs after searches, selection changes and song changes to keep the buttons in
 * step.
 */
#include "lyricschooser.h"

#include "lyricscontrol.h"
#include "lyricsscenemodel.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include <cmath>

LyricsChooser::LyricsChooser(LyricsSceneModel &model, LyricsControl &control, QWidget *parent)
    : QDialog(parent)
    , m_model(model)
    , m_control(control)
    , m_title(new QLineEdit(this))
    , m_artist(new QLineEdit(this))
    , m_list(new QListWidget(this))
    , m_status(new QLabel(this))
    , m_search(new QPushButton(tr("Search"), this))
    , m_use(new QPushButton(tr("Use These Lyrics"), this))
    , m_none(new QPushButton(tr("No Lyrics for This Song"), this))
    , m_automatic(new QPushButton(tr("Automatic"), this))
{
    setWindowTitle(tr("Choose Lyrics"));
    m_title->setObjectName(QStringLiteral("title"));
    m_artist->setObjectName(QStringLiteral("artist"));
    m_list->setObjectName(QStringLiteral("candidates"));
    m_status->setObjectName(QStringLiteral("status"));
    m_use->setObjectName(QStringLiteral("use"));
    m_none->setObjectName(QStringLiteral("noLyrics"));
    m_automatic->setObjectName(QStringLiteral("automatic"));
    m_list->setWordWrap(true);
    m_list->setAlternatingRowColors(true);

    auto *fields = new QFormLayout;
    fields->addRow(tr("Title:"), m_title);
    auto *artistRow = new QHBoxLayout;
    artistRow->addWidget(m_artist, 1);
    artistRow->addWidget(m_search);
    fields->addRow(tr("Artist:"), artistRow);

    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
    // The box's accepted signal is not connected, so pressing this button does not close the
    // window. It stays open until the answer in useSelected() says whether the choice worked.
    buttons->addButton(m_use, QDialogButtonBox::AcceptRole);
    buttons->addButton(m_none, QDialogButtonBox::ActionRole);
    buttons->addButton(m_automatic, QDialogButtonBox::ActionRole);

    auto *layout = new QVBoxLayout(this);
    layout->addLayout(fields);
    layout->addWidget(m_list, 1);
    layout->addWidget(m_status);
    layout->addWidget(buttons);
    resize(520, 420);

    // Return in either field searches.
    m_search->setDefault(true);
    connect(m_search, &QPushButton::clicked, this, &LyricsChooser::search);
    connect(m_list, &QListWidget::itemSelectionChanged, this, &LyricsChooser::updateButtons);
    connect(m_list, &QListWidget::itemActivated, this, &LyricsChooser::useSelected);
    connect(m_use, &QPushButton::clicked, this, &LyricsChooser::useSelected);
    // Close only hides the window, so the typed words and the list are still there at the next
    // showing.
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::hide);
    connect(m_none, &QPushButton::clicked, this, [this] {
        m_model.setNoLyricsChosen(true);
        hide();
    });
    connect(m_automatic, &QPushButton::clicked, this, [this] {
        m_model.setNoLyricsChosen(false);
        hide();
    });
    connect(&m_model, &LyricsSceneModel::nowPlayingChanged, this, &LyricsChooser::updateButtons);
    updateButtons();
}

QString LyricsChooser::itemText(const LyricsService::Candidate &c)
{
    QStringList head{c.title.isEmpty() ? tr("Untitled") : c.title};
    if (!c.artist.isEmpty())
        head.append(c.artist);
    if (!c.album.isEmpty())
        head.append(c.album);
    QString text = head.join(QStringLiteral(" — "));
    if (c.duration > 0) {
        // Rounded to whole seconds before splitting, so 59.7 becomes 60 and reads 1:00, not 0:60.
        // The seconds are padded to two digits: 185 gives 3:05. A duration of zero or less is not
        // shown.
        const int seconds = int(std::lround(c.duration));
        text += QStringLiteral(" · %1:%2").arg(seconds / 60).arg(seconds % 60, 2, 10, QChar(u'0'));
    }
    text += QStringLiteral(" · ") + (c.lyrics.isSynced() ? tr("synced") : tr("plain"));
    if (!c.preview.isEmpty())
        text += u'\n' + c.preview;
    return text;
}

void LyricsChooser::openForSong()
{
    // With nothing playing the fields keep their earlier text, and the search below runs on that.
    if (const auto &song = m_model.nowPlaying()) {
        m_title->setText(song->title);
        m_artist->setText(song->artist);
    }
    show();
    raise();
    activateWindow();
    search();
}

void LyricsChooser::search()
{
    const QString title = m_title->text().trimmed();
    m_list->clear();
    m_candidates.clear();
    updateButtons();
    if (title.isEmpty()) {
        m_status->setText(tr("Type a title to search for."));
        return;
    }
    m_status->setText(tr("Searching…"));
    // Each search takes the next number and its answer compares it. If search 1 answers after
    // search 2 has begun, it finds 2 here and is dropped, so old rows are not mixed into the new
    // list.
    const quint64 generation = ++m_generation;
    // The answer may come after the dialog is gone, so the pointer is tested before any member is
    // read.
    QPointer<LyricsChooser> self(this);
    // With no lyrics service the completion runs before this call returns, which is why the status
    // text and the number are set first.
    m_control.findCandidates(
        m_artist->text().trimmed(), title,
        [self, generation](std::optional<QList<LyricsService::Candidate>> candidates) {
            if (!self || generation != self->m_generation)
                return;
            // No value means the lookup failed; an empty list means it worked and found nothing.
            // The two get different texts.
            if (!candidates) {
                self->m_status->setText(tr("The lyrics server did not answer."));
                return;
            }
            self->m_candidates = *candidates;
            for (const LyricsService::Candidate &c : *candidates)
                self->m_list->addItem(itemText(c));
            self->m_status->setText(candidates->isEmpty() ? tr("No lyrics found") : QString());
            self->updateButtons();
        });
}

void LyricsChooser::useSelected()
{
    const int row = m_list->currentRow();
    // Activating a list item also lands here, without passing through the button's enabled state,
    // so the song has to be checked again. The row is -1 when nothing is current.
    if (row < 0 || row >= m_candidates.size() || !m_model.hasSong())
        return;
    m_status->setText(tr("Getting the lyrics…"));
    QPointer<LyricsChooser> self(this);
    m_control.choose(m_candidates.at(row).id, [self](const QString &error, const QString &) {
        if (!self)
            return;
        // On failure the window stays open with the reason in the status line, so another row can
        // be tried.
        if (!error.isEmpty()) {
            self->m_status->setText(error);
            return;
        }
        self->m_status->clear();
        self->hide();
    });
}

void LyricsChooser::updateButtons()
{
    const bool song = m_model.hasSong();
    // Clearing the list leaves no current row, so the button goes off at the start of a search
    // until a row is picked.
    m_use->setEnabled(song && m_list->currentRow() >= 0);
    m_none->setEnabled(song);
    m_automatic->setEnabled(song);
}
