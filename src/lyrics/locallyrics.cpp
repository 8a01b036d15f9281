#include "locallyrics.h"

#include "datafile.h"
#include "lyricslog.h"
#include "lyricstext.h"

#include <QFileInfo>
#include <QRegularExpression>
#include <QUrl>

#include <taglib/fileref.h>
#include <taglib/id3v2tag.h>
#include <taglib/mpegfile.h>
#include <taglib/synchronizedlyricsframe.h>
#include <taglib/tpropertymap.h>

#include <algorithm>

namespace LocalLyrics
{

namespace
{

// An LRC file holds one song's words: beyond the bounds of an answer it is
// not read at all.
constexpr qint64 maximumFileSize = 2 * LyricsText::maximumTextLength;

QString fromTagString(const TagLib::String &text)
{
    return QString::fromStdWString(text.toWString());
}

// ID3 SYLT: lines with times of their own (in milliseconds, or frames,
// which say nothing about time and are skipped).
std::optional<LyricsResult> synchronizedFrames(const QString &path)
{
    TagLib::MPEG::File file(QFile::encodeName(path).constData(), false);
    if (!file.isValid() || !file.hasID3v2Tag())
        return std::nullopt;
    const TagLib::ID3v2::FrameList frames = file.ID3v2Tag()->frameListMap()["SYLT"];
    for (TagLib::ID3v2::Frame *frame : frames) {
        const auto *sylt = dynamic_cast<TagLib::ID3v2::SynchronizedLyricsFrame *>(frame);
        if (!sylt ||
            sylt->timestampFormat() != TagLib::ID3v2::SynchronizedLyricsFrame::AbsoluteMilliseconds)
            continue;
        LyricLines lines;
        for (const auto &entry : sylt->synchedText()) {
            QString text = fromTagString(entry.text);
            // Writers put the line break before or after a line's text.
            text.remove(u'\n');
            text.remove(u'\r');
            lines.append(LyricLine{entry.time / 1000.0, text.trimmed()});
            if (lines.size() > LyricsText::maximumLines)
                return std::nullopt;
        }
        std::stable_sort(lines.begin(), lines.end(),
                         [](const LyricLine &a, const LyricLine &b) { return a.time < b.time; });
        const bool words = std::any_of(lines.cbegin(), lines.cend(),
                                       [](const LyricLine &l) { return !l.text.isEmpty(); });
        if (words && LyricsText::isWithinBounds(lines))
            return LyricsResult::synced(std::move(lines));
    }
    return std::nullopt;
}

std::optional<LyricsResult> fromTags(const QString &path)
{
    if (const auto synced = synchronizedFrames(path))
        return synced;
    TagLib::FileRef file(QFile::encodeName(path).constData(), false);
    if (file.isNull() || !file.file())
        return std::nullopt;
    // USLT, ©lyr and the Vorbis LYRICS all read as LYRICS; UNSYNCEDLYRICS is
    // a Vorbis comment of its own. ffmpeg writes an MP3's lyrics as text
    // frames named "USLT" or "lyrics-<language>", which read as those names.
    const TagLib::PropertyMap properties = file.file()->properties();
    const auto isLyrics = [](const QString &name) {
        return name == QLatin1String("LYRICS") || name == QLatin1String("UNSYNCEDLYRICS") ||
               name == QLatin1String("USLT") || name.startsWith(QLatin1String("LYRICS-"));
    };
    for (const auto &[name, values] : properties) {
        if (!isLyrics(fromTagString(name).toUpper()))
            continue;
        for (const TagLib::String &value : values) {
            if (const auto result = fromText(fromTagString(value)))
                return result;
        }
    }
    return std::nullopt;
}

} // namespace

QString localPath(const QString &url)
{
    const QUrl address(url);
    if (!address.isValid() || !address.isLocalFile())
        return {};
    return address.toLocalFile();
}

std::optional<LyricsResult> fromText(const QString &text)
{
    if (text.size() > LyricsText::maximumTextLength)
        return std::nullopt;
    if (std::optional<LyricLines> lines = LyricsText::parseBoundedLRC(text)) {
        const bool words = std::any_of(lines->cbegin(), lines->cend(),
                                       [](const LyricLine &l) { return !l.text.isEmpty(); });
        if (words) {
            for (LyricLine &line : *lines)
                line.text = LyricsText::replacingLookalikeLetters(line.text);
            return LyricsResult::synced(std::move(*lines), LyricsText::lrcOffset(text));
        }
        // Stamps without words: no lyrics, not plain text.
        if (!lines->isEmpty())
            return std::nullopt;
    } else {
        return std::nullopt;
    }
    // Plain text, less the LRC tag lines ("[ar:Someone]") it may carry.
    static const QRegularExpression tagLine(QStringLiteral("^\\s*\\[[A-Za-z#]+:[^\\]]*\\]\\s*$"));
    QStringList kept;
    for (const QString &line : text.split(u'\n')) {
        QString l = line;
        if (l.endsWith(u'\r'))
            l.chop(1);
        if (!tagLine.match(l).hasMatch())
            kept << l;
    }
    const QString plain = kept.join(u'\n').trimmed();
    if (plain.isEmpty())
        return std::nullopt;
    return LyricsResult::plain(LyricsText::replacingLookalikeLetters(plain));
}

std::optional<LyricsResult> read(const QString &path)
{
    const QFileInfo info(path);
    if (path.isEmpty() || !info.isFile())
        return std::nullopt;
    const QString lrcPath = info.path() + u'/' + info.completeBaseName() + QLatin1String(".lrc");
    const DataFile::Contents lrc = DataFile::read(lrcPath, maximumFileSize);
    if (lrc.status == DataFile::Status::Present) {
        QString text = QString::fromUtf8(lrc.bytes);
        if (text.startsWith(QChar(0xFEFF)))
            text.remove(0, 1);
        if (const auto result = fromText(text))
            return result;
        qCDebug(lcLyrics) << "no lyrics in" << lrcPath;
    }
    return fromTags(path);
}

} // namespace LocalLyrics
