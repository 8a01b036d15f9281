// The monitor with a real child process: a stand-in for cantorel-nowplaying
// written as a shell script that prints scripted chunks.
#include "artworkservice.h"
#include "scriptnowplayingmonitor.h"

#include <QElapsedTimer>
#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <unistd.h>

namespace
{

// The stand-ins write their state into $STANDIN_DIR.
QString standIn(const char *name)
{
    return QStringLiteral(VELLORAN_SOURCE_DIR "/tests/nowplaying/standins/") + QLatin1String(name);
}

int runsOf(const QTemporaryDir &dir)
{
    QFile file(dir.filePath(QStringLiteral("runs")));
    return file.open(QIODevice::ReadOnly) ? int(file.readAll().count('\n')) : 0;
}

// Captures what this process writes on standard output while it lives.
class StdoutCapture
{
public:
    explicit StdoutCapture(const QString &path)
    {
        // Text still buffered by stdio must go to the old output now, or it would end up in the
        // captured file.
        std::fflush(stdout);
        m_saved = dup(STDOUT_FILENO);
        m_file = std::fopen(path.toLocal8Bit().constData(), "w+");
        dup2(fileno(m_file), STDOUT_FILENO);
        m_path = path;
    }
    ~StdoutCapture() { release(); }
    // Puts the real standard output back and returns what was captured. m_saved at -1 marks this
    // as done, so a second call, such as the one from the destructor, only returns the same text.
    QByteArray release()
    {
        if (m_saved < 0)
            return m_text;
        // Flushed while the descriptor still leads to the file: after the dup2 the buffered rest
        // would go to the real output and be missing from the text.
        std::fflush(stdout);
        dup2(m_saved, STDOUT_FILENO);
        close(m_saved);
        m_saved = -1;
        std::fclose(m_file);
        QFile file(m_path);
        if (file.open(QIODevice::ReadOnly))
            m_text = file.readAll();
        return m_text;
    }

private:
    int m_saved = -1;
    std::FILE *m_file = nullptr;
    QString m_path;
    QByteArray m_text;
};

} // namespace

class MonitorHelperProcessTest : public QObject
{
    Q_OBJECT
public:
    // Test mode points QStandardPaths at separate directories, so nothing that asks it for a path
    // touches the user's own files.
    MonitorHelperProcessTest() { QStandardPaths::setTestModeEnabled(true); }

private:
    QTemporaryDir m_dir;
    std::unique_ptr<QTemporaryDir> m_state;
    std::unique_ptr<ArtworkService> m_artwork;
    // Declared after m_artwork, whose raw pointer it is given, so that it is also destroyed first.
    std::unique_ptr<ScriptNowPlayingMonitor> m_monitor;
    QStringList m_titles;
    QList<qint64> m_times;
    QElapsedTimer m_clock;

    void makeMonitor(const QString &program)
    {
        m_monitor = std::make_unique<ScriptNowPlayingMonitor>(program, m_artwork.get());
        m_monitor->onChange = [this](const std::optional<NowPlayingInfo> &info) {
            // An empty report is noted as "-". m_titles and m_times grow together, so the same
            // index in both means the same report.
            m_titles << (info ? info->title : QStringLiteral("-"));
            m_times << m_clock.elapsed();
        };
    }

private slots:
    void init()
    {
        m_titles.clear();
        m_times.clear();
        m_clock.start();
        m_state = std::make_unique<QTemporaryDir>();
        // A child process gets its environment when it starts, so this has to be set before a test
        // calls start().
        qputenv("STANDIN_DIR", QFile::encodeName(m_state->path()));
        m_artwork = std::make_unique<ArtworkService>(m_dir.filePath(QStringLiteral("Artwork")),
                                                     m_dir.filePath(QStringLiteral("Coverpipe.so")),
                                                     m_dir.filePath(QStringLiteral("no-perl")));
    }
    void cleanup()
    {
        // The monitor was given a plain pointer to the artwork service, so it has to go first.
        m_monitor.reset();
        m_artwork.reset();
    }

    void chunksFromAPipe()
    {
        makeMonitor(standIn("chunks.sh"));
        m_monitor->start();
        // The second "-" belongs to the expected list: two empty reports in a row are both passed
        // on.
        QTRY_COMPARE(m_titles, (QStringList{"A", "B", "C", "-", "-"}));
    }

    // The helper dies in the middle of a line: it is started again about a
    // second later and the unfinished line is dropped, not glued to the
    // first line of the new run.
    void relaunchDropsPartialLine()
    {
        makeMonitor(standIn("diesmidline.sh"));
        m_monitor->start();
        QTRY_COMPARE_WITH_TIMEOUT(m_titles, (QStringList{"A", "B"}), 5000);
        const qint64 gap = m_times[1] - m_times[0];
        QVERIFY2(gap >= 950 && gap < 3000, QByteArray::number(gap));
        // Leaves time for a surplus report to show up, since the wait above ends as soon as the
        // list matches.
        QTest::qWait(300);
        QCOMPARE(m_titles, (QStringList{"A", "B"}));
        QCOMPARE(runsOf(*m_state), 2);
    }

    void bigCoverLineThroughThePipe()
    {
        // 2 MB of Base64 that is not an image: the line is still read whole
        // and reported, without a cover.
        QFile file(m_state->filePath(QStringLiteral("lines")));
        QVERIFY(file.open(QIODevice::WriteOnly));
        // The 2,097,152 characters are valid Base64 for 1,572,864 zero bytes. That is far more
        // than a Linux pipe holds by default, so the line has to be put together from many reads.
        // The short line after it shows that the reader finds the end of the long one.
        file.write("{\"app\":\"com.spotify.client\",\"title\":\"Big\",\"art\":\"" +
                   QByteArray(2 * 1024 * 1024, 'A') +
                   "\"}\n{\"app\":\"com.spotify.client\",\"title\":\"After\"}\n");
        file.close();
        makeMonitor(standIn("catfile.sh"));
        m_monitor->start();
        QTRY_COMPARE(m_titles, (QStringList{"Big", "After"}));
    }

    void stopEndsHelperForGood()
    {
        QFile file(m_state->filePath(QStringLiteral("lines")));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("{\"app\":\"com.spotify.client\",\"title\":\"A\"}\n");
        file.close();
        makeMonitor(standIn("catfile.sh"));
        m_monitor->start();
        QTRY_COMPARE(m_titles, QStringList{"A"});
        m_monitor->stop();
        // Longer than the one second or so after which a helper that ended is started again, so an
        // unwanted second run would be counted below.
        QTest::qWait(1500);
        QCOMPARE(runsOf(*m_state), 1);
        QCOMPARE(m_titles, QStringList{"A"});
    }

    void missingHelperIsReported()
    {
        const QString missing = m_dir.filePath(QStringLiteral("cantorel-nowplaying"));
        QByteArray printed;
        {
            StdoutCapture capture(m_dir.filePath(QStringLiteral("stdout")));
            makeMonitor(missing);
            m_monitor->start();
            QTest::qWait(1500); // also long enough for a relaunch that must not come
            // Released before the checks, so that Qt Test's own messages go to the real output and
            // not into the file.
            printed = capture.release();
        }
        const QByteArray prefix = "could not start cantorel-nowplaying: ";
        QVERIFY2(printed.startsWith(prefix) && printed.endsWith('\n') && printed.count('\n') == 1,
                 printed.constData());
        // The 1 is the newline: something must stand between the prefix and the end of the line,
        // namely the reason.
        QVERIFY(printed.size() > prefix.size() + 1);
        QVERIFY(m_titles.isEmpty());
    }
};

QTEST_MAIN(MonitorHelperProcessTest)
#include "tst_monitorhelperprocess.moc"
