#pragma once
// The battle's settings, read from the Lua state at every use so that a reload of the
// scripts applies to the next action. Start-up checks they exist and lie in range.
// Main thread only.

#include "game/core/core_settings.h"

namespace battle_settings {

inline int Read(NumberSettingName name) {
    return SettingInt(name);
}
// A hero's anger at the start of a battle.
inline int AngleInit() {
    return Read("def_battle_angle_init");
}
// The most anger a hero holds.
inline int AngleMax() {
    return Read("def_battle_angle_max");
}
// The anger one default attack, hit or hostile tick gives.
inline int AngleBase() {
    return Read("def_battle_angle_base");
}

}  // namespace battle_settings
