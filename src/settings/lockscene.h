#pragma once

#include <QString>
#include <QStringView>

#include <array>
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
