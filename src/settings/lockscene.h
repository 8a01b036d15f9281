#pragma once

#include <QString>
#include <QStringView>

#include <array>
#include <cstdint>
#include <optional>

// The choice of lock scene. Stored by its raw value, the case name as a string.
enum class LockScene { classic, spotlight, vinyl, minimal, shuffle };

// Every case, in the order the settings application lists them.
inline constexpr std::array<LockScene, 5> allLockScenes{LockScene::classic, LockScene::spotlight,
                                                        LockScene::vinyl, LockScene::minimal,
                                                        LockScene::shuffle};

QString rawValue(LockScene scene);
// Exact, case-sensitive match of a raw value; nothing for any other string.
std::optional<LockScene> lockSceneFromRawValue(QStringView raw);

// What the settings application shows for each case.
QString title(LockScene scene);
QString symbol(LockScene scene); // a system symbol name
QString detail(LockScene scene);

// "shuffle" picks one of the four other scenes per song, always the same one
// for the same title and artist. The hash runs over the Unicode scalars of
// the title followed directly by the artist: h = h * 31 + scalar, in signed
// 64-bit arithmetic that wraps (an unpaired surrogate counts as U+FFFD).
std::int64_t shuffleHash(QStringView title, QStringView artist);
// The scene for a hash: the remainder of h by 4, with the sign of h, made
// positive, picks classic, spotlight, vinyl or minimal.
LockScene shuffleScene(std::int64_t hash);
// The scene to draw for a song: "shuffle" resolved, any other unchanged.
LockScene resolvedScene(LockScene scene, QStringView title, QStringView artist);
