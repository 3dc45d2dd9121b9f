/*
 * Checks the settings list against the Lua globals and reads settings from them. CheckSettings
 * walks the rules and skips any whose switch global is not the number 1. It prints each rule whose
 * global is missing, of the wrong type or out of range. The Setting* readers go straight to the
 * loader. ReadCheckedSetting first re-checks its single rule with the switch cleared, so a missing
 * value gives false and is never read.
 */
#include "game/core/core_settings.h"

#include <lua.hpp>

#include <cmath>
#include <iterator>

#include "framework/foundation/print_sys.h"
#include "framework/foundation/singleton.h"
#include "framework/runtime/loaders/lua_sys.h"

namespace {

Talvik::LuaSys* Lua() {
    return Talvik::SSingleton<Talvik::LuaSys>::Instance();
}

// Reads one global off the state without the loader's assertion; false when it is not
// there or not of the kind asked for. A fraction must be a finite number; a whole number
// must also fit 64 bits, and is truncated toward zero.
bool ReadSetting(lua_State* state, const SettingRule& rule, int64_t* number) {
    lua_getglobal(state, rule.name);
    bool ok = false;
    if (rule.kind == SettingRule::kText) {
        ok = lua_type(state, -1) == LUA_TSTRING;
    } else if (lua_type(state, -1) == LUA_TNUMBER) {
        // The ±9.2e18 bounds lie inside int64_t, so the cast below is defined: 1e19 is refused,
        // 3.7 reads as 3 and -3.7 as -3.
        const double value = lua_tonumber(state, -1);
        ok = rule.kind == SettingRule::kFraction
                 ? std::isfinite(value)
                 : std::isfinite(value) && value >= -9.2e18 && value <= 9.2e18;
        *number = ok && rule.kind == SettingRule::kNumber ? static_cast<int64_t>(value) : 0;
    }
    // Popping the one pushed global leaves the stack as it was, however many rules are checked.
    lua_pop(state, 1);
    return ok;
}

// The switch is on when it is the number 1; anything else, or nothing, is off.
bool IsSwitchedOn(Talvik::LuaSys* lua, const char* name) {
    lua_State* state = lua->State();
    if (state == nullptr) {
        return false;
    }
    lua_getglobal(state, name);
    // Only a numeric 1 counts: the string "1" is LUA_TSTRING and 1.5 is not 1.0, so both are off.
    const bool on = lua_type(state, -1) == LUA_TNUMBER && lua_tonumber(state, -1) == 1.0;
    lua_pop(state, 1);
    return on;
}

// Checks the one rule now, whatever its switch says.
bool CheckNow(const SettingRule& rule) {
    // The copy with onlyWhen cleared is checked even when its switch is off, as a read after a
    // reload needs.
    SettingRule now = rule;
    now.onlyWhen = nullptr;
    return CheckSettings(Lua(), {now});
}

}  // namespace

const std::vector<SettingRule>& CoreSettings() {
    // Built once from kList on the first call and shared after that.
    static const std::vector<SettingRule> settings(std::begin(core_settings_detail::kList),
                                                   std::end(core_settings_detail::kList));
    return settings;
}

bool CheckSettings(Talvik::LuaSys* lua, const std::vector<SettingRule>& settings) {
    bool allGood = true;
    for (const SettingRule& rule : settings) {
        int64_t number = 0;
        // A rule behind a switch that is off is skipped completely. With def_sf_enable at 0, a
        // missing def_sf_at is not reported.
        if (rule.onlyWhen != nullptr && !IsSwitchedOn(lua, rule.onlyWhen)) {
            continue;
        }
        // Without a Lua state, every rule that is not skipped is reported as missing.
        if (lua->State() == nullptr || !ReadSetting(lua->State(), rule, &number)) {
            Talvik::Printer()->Print("缺少设置%s(应为%s)", rule.name,
                                     rule.kind == SettingRule::kText ? "文本" : "数字");
            allGood = false;
        } else if (rule.kind == SettingRule::kNumber && (number < rule.min || number > rule.max)) {
            Talvik::Printer()->Print("设置%s超出范围(%lld到%lld)", rule.name,
                                     static_cast<long long>(rule.min),
                                     static_cast<long long>(rule.max));
            allGood = false;
        }
    }
    return allGood;
}

int64_t SettingNumber(NumberSettingName name) {
    return Lua()->GetGlobal(name.Name()).ToNumber();
}

int SettingInt(NumberSettingName name) {
    return Lua()->GetGlobal(name.Name()).ToInt();
}

std::string SettingText(TextSettingName name) {
    return Lua()->GetGlobal(name.Name()).ToString();
}

double SettingFraction(FractionSettingName name) {
    return Lua()->GetGlobalNumber(name.Name());
}

bool SettingSwitchedOn(NumberSettingName name) {
    return IsSwitchedOn(Lua(), name.Name());
}

bool ReadCheckedSetting(NumberSettingName name, int64_t* value) {
    // The check and the read both run on the main thread with nothing in between, so a value that
    // passes is the one read.
    if (!CheckNow(name.Rule())) {
        return false;
    }
    *value = SettingNumber(name);
    return true;
}

bool ReadCheckedSetting(TextSettingName name, std::string* value) {
    if (!CheckNow(name.Rule())) {
        return false;
    }
    *value = SettingText(name);
    return true;
}
