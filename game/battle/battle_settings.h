#pragma once
// The battle's settings, read from the Lua state at every use so that a reload of the
// scripts applies to the next action. Start-up checks they exist and lie in range.
// Main thread only.

#include "framework/foundation/singleton.h"
#include "framework/runtime/loaders/lua_sys.h"

namespace battle_settings {

inline int Read(const char* name) {
    return Talvik::SSingleton<Talvik::LuaSys>::Instance()->GetGlobal(name).ToInt();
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
