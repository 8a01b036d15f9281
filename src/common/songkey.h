#pragma once

// The song key: the artist, "::", the title, without case folding or
// trimming. Two reports with the same key are the same song: the scene model,
// the play history, the artwork service and cantorel-nowplaying all tell
// songs apart by it. Written for any string type with `+=` of a C string, so
// the plain C++ helper (std::string) and the Qt side (QString) share it.
template <typename Text> Text songKey(const Text &artist, const Text &title)
{
    Text key = artist;
    key += "::";
    key += title;
    return key;
}
