/*
 * Converts a now-playing record to one line of JSON text and back. Both directions spell out the
 * same keys by hand, so a member added to one must be added to the other, or it is silently lost
 * on reading.
 */
#include "nowplayingline.h"

#include "jsonreader.h"
#include "jsonwriter.h"

std::string NowPlayingLine::format() const
{
    mpris::JsonWriter w;
    w.add("app", app);
    w.add("title", title);
    w.add("artist", artist);
    w.add("album", album);
    w.add("duration", duration);
    w.add("elapsed", elapsed);
    w.add("rate", rate);
    // Tests for presence, not value: a timestamp of 0 is still written, while an absent one leaves
    // "ts" out.
    if (timestamp)
        w.add("ts", *timestamp);
    w.add("art", art);
    if (!player.empty())
        w.add("player", player);
    if (!url.empty())
        w.add("url", url);
    return w.finish();
}

std::optional<NowPlayingLine> NowPlayingLine::parse(std::string_view text)
{
    using Kind = mpris::JsonMember::Kind;
    NowPlayingLine line;
    const auto read = [&line](mpris::JsonMember &&m) {
        const auto text = [&m](std::string &field) {
            // Assigns on a mismatch too, so {"title":5} gives an empty title and the line still
            // parses.
            field = m.kind == Kind::String ? std::move(m.text) : std::string();
        };
        const auto number = [&m](double &field) { field = m.kind == Kind::Number ? m.number : 0; };
        if (m.key == "app")
            text(line.app);
        else if (m.key == "title")
            text(line.title);
        else if (m.key == "artist")
            text(line.artist);
        else if (m.key == "album")
            text(line.album);
        else if (m.key == "art")
            text(line.art);
        else if (m.key == "player")
            text(line.player);
        else if (m.key == "url")
            text(line.url);
        else if (m.key == "duration")
            number(line.duration);
        else if (m.key == "elapsed")
            number(line.elapsed);
        else if (m.key == "rate")
            number(line.rate);
        else if (m.key == "ts")
            line.timestamp =
                m.kind == Kind::Number ? std::optional<double>(m.number) : std::nullopt;
    };
    // Members are stored as they are read, so a failure can leave `line` half filled; it is
    // discarded whole.
    if (!mpris::JsonReader::readObject(text, read))
        return std::nullopt;
    return line;
}
