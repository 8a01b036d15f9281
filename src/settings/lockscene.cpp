/*
 * Keeps the stored name and the display texts of each lock scene in one table and works out which
 * scene a song gets. The text functions look a scene up by its enumeration value, and
 * lockSceneFromRawValue searches the same table the other way round. For shuffle, resolvedScene
 * hashes title and artist and maps the hash to one of the four fixed scenes.
 */
#include "lockscene.h"

namespace
{

struct SceneText {
    const char *rawValue;
    const char *title;
    const char *symbol;
    const char *detail;
};

// Indexed by the enumeration's value.
constexpr SceneText sceneTexts[] = {
    {"classic", "Classic", "rectangle.split.2x1.fill",
     "Cover on the left, lyrics on the right, like Apple Music."},
    {"spotlight", "Spotlight", "text.aligncenter", "Giant lyrics in the middle of the screen."},
    {"vinyl", "Vinyl", "record.circle", "Your album spinning on a record."},
    {"minimal", "Minimal", "clock.fill", "A big clock and just the line being sung."},
    {"shuffle", "Shuffle", "shuffle", "A different scene for every song."},
};
// Compares counts only: the rows must be kept in the order of the enumeration by hand, or a scene
// would show another one's texts.
static_assert(std::size(sceneTexts) == allLockScenes.size());

const SceneText &textOf(LockScene scene)
{
    return sceneTexts[static_cast<int>(scene)];
}

} // namespace

QString rawValue(LockScene scene)
{
    return QString::fromLatin1(textOf(scene).rawValue);
}

std::optional<LockScene> lockSceneFromRawValue(QStringView raw)
{
    for (LockScene scene : allLockScenes) {
        if (raw == QLatin1String(textOf(scene).rawValue))
            return scene;
    }
    return std::nullopt;
}

QString title(LockScene scene)
{
    return QString::fromLatin1(textOf(scene).title);
}

QString symbol(LockScene scene)
{
    return QString::fromLatin1(textOf(scene).symbol);
}

QString detail(LockScene scene)
{
    return QString::fromLatin1(textOf(scene).detail);
}

std::int64_t shuffleHash(QStringView title, QStringView artist)
{
    // Unsigned arithmetic wraps by definition; the conversion back to signed
    // is modular since C++20.
    std::uint64_t h = 0;
    // h runs on from the title into the artist. Title "A" and artist "B" give 65, then 65 * 31 +
    // 66 = 2081, the same as title "AB" with no artist.
    for (QStringView part : {title, artist}) {
        for (qsizetype i = 0; i < part.size(); ++i) {
            char32_t scalar = part[i].unicode();
            if (QChar::isHighSurrogate(scalar) && i + 1 < part.size() &&
                part[i + 1].isLowSurrogate()) {
                scalar = QChar::surrogateToUcs4(part[i].unicode(), part[i + 1].unicode());
                // The low surrogate is already part of this scalar and must not be hashed again.
                ++i;
            } else if (QChar::isSurrogate(scalar)) {
                scalar = QChar::ReplacementCharacter;
            }
            h = h * 31 + scalar;
        }
    }
    return static_cast<std::int64_t>(h);
}

LockScene shuffleScene(std::int64_t hash)
{
    // C++'s % keeps the sign of the dividend; the remainder is below 4 in
    // size, so making it positive cannot overflow.
    const int index = static_cast<int>(hash % 4);
    // A hash of -7 leaves -3, which picks index 3, minimal. Shuffle sits at index 4 and can never
    // be the result, so it has to stay behind the four fixed scenes.
    return allLockScenes[static_cast<std::size_t>(index < 0 ? -index : index)];
}

LockScene resolvedScene(LockScene scene, QStringView title, QStringView artist)
{
    if (scene != LockScene::shuffle)
        return scene;
    return shuffleScene(shuffleHash(title, artist));
}
