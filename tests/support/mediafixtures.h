#pragma once

#include <QByteArray>
#include <QFile>
#include <QProcess>
#include <QString>
#include <QStringList>

// Media made on the spot with ffmpeg, and a real MPRIS player (mpv with the
// mpv-mpris plugin) to play it.
namespace MediaFixtures
{

inline bool runFfmpeg(const QStringList &arguments)
{
    QProcess ffmpeg;
    ffmpeg.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    ffmpeg.setStandardOutputFile(QProcess::nullDevice());
    ffmpeg.start(QStringLiteral("ffmpeg"),
                 QStringList{"-nostdin", "-y", "-loglevel", "error"} + arguments);
    return ffmpeg.waitForFinished(60000) && ffmpeg.exitStatus() == QProcess::NormalExit &&
           ffmpeg.exitCode() == 0;
}

// A small JPEG of one colour (an ffmpeg colour name such as "red" or "0x336699").
inline bool makeCover(const QString &path, const QString &colour = QStringLiteral("red"),
                      int size = 64)
{
    return runFfmpeg({"-f", "lavfi", "-i",
                      QStringLiteral("color=c=%1:s=%2x%2").arg(colour).arg(size), "-frames:v", "1",
                      path});
}

// A tagged MP3 of a sine tone.
inline bool makeTaggedMp3(const QString &path, const QString &title, const QString &artist,
                          const QString &album, int seconds = 30)
{
    return runFfmpeg({"-f", "lavfi", "-i", QStringLiteral("sine=d=%1").arg(seconds), "-metadata",
                      "title=" + title, "-metadata", "artist=" + artist, "-metadata",
                      "album=" + album, path});
}

inline QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// mpv playing `file` silently, reachable over MPRIS. Its first Metadata has
// the file name as title; the tags follow about 100 ms later. mpv-mpris
// offers a cover only as a file:// URL of cover.jpg/folder.jpg beside it.
class MpvPlayer
{
public:
    explicit MpvPlayer(const QString &file, const QStringList &extra = {})
    {
        m_process.setProgram(QStringLiteral("mpv"));
        m_process.setArguments(QStringList{"--no-config", "--script=/usr/lib/mpv-mpris/mpris.so",
                                           "--ao=null", "--vo=null", "--no-audio-display",
                                           "--really-quiet"} +
                               extra + QStringList{file});
        m_process.setStandardOutputFile(QProcess::nullDevice());
        m_process.setStandardErrorFile(QProcess::nullDevice());
        m_process.start();
        m_process.waitForStarted(5000);
    }
    ~MpvPlayer() { stop(); }
    MpvPlayer(const MpvPlayer &) = delete;
    MpvPlayer &operator=(const MpvPlayer &) = delete;

    bool isRunning() const { return m_process.state() == QProcess::Running; }
    qint64 processId() const { return m_process.processId(); }
    void stop()
    {
        if (m_process.state() == QProcess::NotRunning)
            return;
        m_process.terminate();
        if (!m_process.waitForFinished(5000)) {
            m_process.kill();
            m_process.waitForFinished(2000);
        }
    }

private:
    QProcess m_process;
};

} // namespace MediaFixtures
