/*
 * Runs CheckSettings one rule at a time over the game's list, skipping any setting the Lua state
 * lacks, and gathers every refused name into one failure message.
 */
#include "support/settings_check.h"

#include <lua.hpp>

#include <string>

#include "framework/runtime/loaders/lua_sys.h"
#include "game/core/core_settings.h"

namespace korvath_test {

namespace {

// Any value but nil counts as held, false included; the pushed global is popped so the Lua stack
// is left as it was.
bool Holds(Talvik::LuaSys* lua, const char* name) {
    lua_getglobal(lua->State(), name);
    const bool held = !lua_isnil(lua->State(), -1);
    lua_pop(lua->State(), 1);
    return held;
}

}  // namespace

::testing::AssertionResult StartUpAccepts(Talvik::LuaSys* lua) {
    if (lua->State() == nullptr) {
        return ::testing::AssertionFailure() << "no Lua state";
    }
    std::string refused;
    for (const SettingRule& rule : CoreSettings()) {
        // One rule per call lets the message name each refused setting on its own.
        if (Holds(lua, rule.name) && !CheckSettings(lua, {rule})) {
            refused += std::string(" ") + rule.name;
        }
    }
    if (refused.empty()) {
        return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure() << "start-up refuses" << refused;
}

}  // namespace korvath_test
