#include "game/core/core_settings.h"

#include <lua.hpp>

#include <cmath>

#include "framework/foundation/print_sys.h"
#include "framework/runtime/loaders/lua_sys.h"

namespace {

constexpr int64_t kPortMin = 1;
constexpr int64_t kPortMax = 65535;
// Tools::RandomInt draws from at most 327,679,999 results: bounds from 0 to this stay
// within that whatever their pair.
constexpr int64_t kRollBoundMax = 327679998;

// Reads one global off the state without the loader's assertion; false when it is not
// there or not of the kind asked for.
bool ReadSetting(lua_State* state, const SettingRule& rule, int64_t* number) {
    lua_getglobal(state, rule.name);
    bool ok = false;
    if (rule.kind == SettingRule::kText) {
        ok = lua_type(state, -1) == LUA_TSTRING;
    } else if (lua_type(state, -1) == LUA_TNUMBER) {
        const double value = lua_tonumber(state, -1);
        ok = std::isfinite(value) && value >= -9.2e18 && value <= 9.2e18;
        *number = ok ? static_cast<int64_t>(value) : 0;
    }
    lua_pop(state, 1);
    return ok;
}

// The switch reads as the number 1; anything else, or nothing, is off.
bool IsSwitchedOn(Talvik::LuaSys* lua, const char* name) {
    if (lua->State() == nullptr) {
        return false;
    }
    const SettingRule rule{name, SettingRule::kNumber};
    int64_t number = 0;
    return ReadSetting(lua->State(), rule, &number) && number == 1;
}

}  // namespace

const std::vector<SettingRule>& CoreSettings() {
    static const std::vector<SettingRule> settings = {
        {"dbserver_ip", SettingRule::kText},
        {"server_dbserver_port", SettingRule::kNumber, kPortMin, kPortMax},
        {"logserver_ip", SettingRule::kText},
        {"server_logserver_port", SettingRule::kNumber, kPortMin, kPortMax},
        {"accountserver_ip", SettingRule::kText},
        {"server_accountserver_port", SettingRule::kNumber, kPortMin, kPortMax},
        {"dbserver_odbc_driver", SettingRule::kText},
        {"dbserver_dbname", SettingRule::kText},
        {"dbserver_user", SettingRule::kText},
        {"dbserver_password", SettingRule::kText},
        {"dbserver_backlog_bytes", SettingRule::kNumber, 1},
        {"web_korvath_port", SettingRule::kNumber, kPortMin, kPortMax},
        {"def_korvath_yujiazai", SettingRule::kNumber},
        {"houtai_ip", SettingRule::kText},
        {"houtai_port", SettingRule::kNumber, kPortMin, kPortMax},
        {"def_phone_number", SettingRule::kText},
        {"def_phone_appkey", SettingRule::kText},
        {"def_phone_sdkappid", SettingRule::kText},
        // GM accounts: the stored-value cipher key and the default account's password
        // (both secrets), and the bounds of account names, passwords and player names.
        {"encrypt_key", SettingRule::kText},
        {"gm_default_psw", SettingRule::kText},
        {"def_accountminlength", SettingRule::kNumber, 0},
        {"def_accountmaxlength", SettingRule::kNumber, 0},
        {"def_pswminlength", SettingRule::kNumber, 0},
        {"def_pswmaxlength", SettingRule::kNumber, 0},
        {"def_nameminlength", SettingRule::kNumber, 0},
        {"def_namemaxlength", SettingRule::kNumber, 0},
        // A new player's money and action points.
        {"def_active_gold", SettingRule::kNumber, INT32_MIN, INT32_MAX},
        {"def_active_silver", SettingRule::kNumber, INT32_MIN, INT32_MAX},
        {"def_active_bindgold", SettingRule::kNumber, INT32_MIN, INT32_MAX},
        {"def_at_max", SettingRule::kNumber, 0, INT32_MAX},
        // The power shown to the client as the maximum (reported, never enforced).
        {"def_baseinfo_max_power", SettingRule::kNumber, 0, INT32_MAX},
        // Adventure: the action points one won battle or one sweep costs, and the gold
        // that buys back a stage's daily count.
        {"def_adventure_at", SettingRule::kNumber, 0, INT32_MAX},
        {"def_adventure_reset", SettingRule::kNumber, 0, INT32_MAX},
        // Battles: a hero's anger at the start, its ceiling, and what one default attack,
        // hit or hostile tick adds; a negative value would break the anger's range.
        {"def_battle_angle_init", SettingRule::kNumber, 0, INT32_MAX},
        {"def_battle_angle_max", SettingRule::kNumber, 0, INT32_MAX},
        {"def_battle_angle_base", SettingRule::kNumber, 0, INT32_MAX},
        // Mail: the longest title and text in bytes, the mails a box keeps and the days a
        // mail lives; 0 of any would refuse or remove every mail at once.
        {"def_mail_title_length", SettingRule::kNumber, 1, INT32_MAX},
        {"def_mail_text_length", SettingRule::kNumber, 1, INT32_MAX},
        {"def_mail_max_num", SettingRule::kNumber, 1, INT32_MAX},
        {"def_mail_max_day", SettingRule::kNumber, 1, INT32_MAX},
        // The research material of skill research.
        {"def_research_material", SettingRule::kNumber, 1, INT32_MAX},
        // The most notices one zone keeps; a negative limit counts as 0.
        {"def_notice_single", SettingRule::kNumber},
        // Equipment strengthening: the price at level 1 and per level above it, and the
        // fewest and most levels one strengthening gives (bounded so the draw can take the
        // span; their order is checked where they are drawn). Forging: each kind's bonus
        // per forging level.
        {"def_strengthen_silver_base", SettingRule::kNumber, 0, INT32_MAX},
        {"def_strengthen_silver_level", SettingRule::kNumber, 0, INT32_MAX},
        {"def_strengthen_level_1", SettingRule::kNumber, 0, 100000000},
        {"def_strengthen_level_2", SettingRule::kNumber, 0, 100000000},
        {"def_forging_Weapon", SettingRule::kNumber, INT32_MIN, INT32_MAX},
        {"def_forging_Armour", SettingRule::kNumber, INT32_MIN, INT32_MAX},
        {"def_forging_Ornament", SettingRule::kNumber, INT32_MIN, INT32_MAX},
        {"def_forging_Helm", SettingRule::kNumber, INT32_MIN, INT32_MAX},
        // Hero training: the pill's material id, the pills and gold a unit costs, and the
        // bounds of the potential and moved-points rolls per unit. A bound stays below
        // the most results one roll can draw from.
        {"def_material_peiyangdan", SettingRule::kNumber, INT32_MIN, INT32_MAX},
        {"def_train_peiyangdan_num", SettingRule::kNumber, 0, INT32_MAX},
        {"def_train_gold_num", SettingRule::kNumber, 0, INT32_MAX},
        {"def_train_potent_1", SettingRule::kNumber, 0, kRollBoundMax},
        {"def_train_potent_2", SettingRule::kNumber, 0, kRollBoundMax},
        {"def_train_attribute_1", SettingRule::kNumber, 0, kRollBoundMax},
        {"def_train_attribute_2", SettingRule::kNumber, 0, kRollBoundMax},
        // The breakthrough stone's material id.
        {"def_material_breachstone", SettingRule::kNumber, INT32_MIN, INT32_MAX},
        // Hero draws: the free draws of kind 1 a day and the wait between two, the waits
        // of kinds 2 and 3 (the seconds left are shown as an int), the gold prices (a
        // negative one would pay the player), the three materials a draw accepts and the
        // three that choose the pool.
        {"def_gethero1_freenum", SettingRule::kNumber, 0, INT32_MAX},
        {"def_gethero1_interval", SettingRule::kNumber, 0, INT32_MAX / 60},
        {"def_gethero2_hour", SettingRule::kNumber, 0, INT32_MAX / 3600},
        {"def_gethero3_hour", SettingRule::kNumber, 0, INT32_MAX / 3600},
        {"def_gethero1_money", SettingRule::kNumber, 0, INT32_MAX},
        {"def_gethero2_money", SettingRule::kNumber, 0, INT32_MAX},
        {"def_gethero3_money", SettingRule::kNumber, 0, INT32_MAX},
        {"def_gethero1_material", SettingRule::kNumber, INT32_MIN, INT32_MAX},
        {"def_gethero1_materia2", SettingRule::kNumber, INT32_MIN, INT32_MAX},
        {"def_gethero1_materia3", SettingRule::kNumber, INT32_MIN, INT32_MAX},
        {"def_gethero2_material", SettingRule::kNumber, INT32_MIN, INT32_MAX},
        {"def_gethero3_material", SettingRule::kNumber, INT32_MIN, INT32_MAX},
        // The GM web port: the key every request carries (a secret; empty refuses every
        // request), and whether a body that does not parse is shown in the log.
        {"web_key", SettingRule::kText},
        {"def_show_http_error", SettingRule::kNumber},
        // Fragment snatching, off unless switched on: the action points of an attempt (at
        // least 1), the battle's scene and the ids kept per level and zone at shut-down.
        {"def_sf_enable", SettingRule::kNumber, 0, 1},
        {"def_sf_at", SettingRule::kNumber, 1, INT32_MAX, "def_sf_enable"},
        {"def_sf_sceneid", SettingRule::kNumber, INT32_MIN, INT32_MAX, "def_sf_enable"},
        {"def_sf_saveplayer_num", SettingRule::kNumber, INT32_MIN, INT32_MAX, "def_sf_enable"},
    };
    return settings;
}

bool CheckSettings(Talvik::LuaSys* lua, const std::vector<SettingRule>& settings) {
    bool allGood = true;
    for (const SettingRule& rule : settings) {
        int64_t number = 0;
        if (rule.onlyWhen != nullptr && !IsSwitchedOn(lua, rule.onlyWhen)) {
            continue;
        }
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
