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
