#include "game/core/core_settings.h"

#include <lua.hpp>

#include <cmath>

#include "framework/foundation/print_sys.h"
#include "framework/runtime/loaders/lua_sys.h"

namespace {

constexpr int64_t kPortMin = 1;
constexpr int64_t kPortMax = 65535;

// Reads one global off the state without the loader's assertion; false when it is not
// there or not of the kind asked for.
bool ReadSetting(lua_State* state, const SettingSpec& spec, int64_t* number) {
    lua_getglobal(state, spec.name);
    bool ok = false;
    if (spec.kind == SettingSpec::kText) {
        ok = lua_type(state, -1) == LUA_TSTRING;
    } else if (lua_type(state, -1) == LUA_TNUMBER) {
        const double value = lua_tonumber(state, -1);
        ok = std::isfinite(value) && value >= -9.2e18 && value <= 9.2e18;
        *number = ok ? static_cast<int64_t>(value) : 0;
    }
    lua_pop(state, 1);
    return ok;
}

}  // namespace

const std::vector<SettingSpec>& CoreSettings() {
    static const std::vector<SettingSpec> settings = {
        {"dbserver_ip", SettingSpec::kText},
        {"server_dbserver_port", SettingSpec::kNumber, kPortMin, kPortMax},
        {"logserver_ip", SettingSpec::kText},
        {"server_logserver_port", SettingSpec::kNumber, kPortMin, kPortMax},
        {"accountserver_ip", SettingSpec::kText},
        {"server_accountserver_port", SettingSpec::kNumber, kPortMin, kPortMax},
        {"dbserver_odbc_driver", SettingSpec::kText},
        {"dbserver_dbname", SettingSpec::kText},
        {"dbserver_user", SettingSpec::kText},
        {"dbserver_password", SettingSpec::kText},
        {"dbserver_backlog_bytes", SettingSpec::kNumber, 1},
        {"web_korvath_port", SettingSpec::kNumber, kPortMin, kPortMax},
        {"def_korvath_yujiazai", SettingSpec::kNumber},
        {"houtai_ip", SettingSpec::kText},
        {"houtai_port", SettingSpec::kNumber, kPortMin, kPortMax},
        {"def_phone_number", SettingSpec::kText},
        {"def_phone_appkey", SettingSpec::kText},
        {"def_phone_sdkappid", SettingSpec::kText},
        // GM accounts: the stored-value cipher key and the default account's password
        // (both secrets), and the bounds of account names, passwords and player names.
        {"encrypt_key", SettingSpec::kText},
        {"gm_default_psw", SettingSpec::kText},
        {"def_accountminlength", SettingSpec::kNumber, 0},
        {"def_accountmaxlength", SettingSpec::kNumber, 0},
        {"def_pswminlength", SettingSpec::kNumber, 0},
        {"def_pswmaxlength", SettingSpec::kNumber, 0},
        {"def_nameminlength", SettingSpec::kNumber, 0},
        {"def_namemaxlength", SettingSpec::kNumber, 0},
    };
    return settings;
}

bool CheckSettings(Talvik::LuaSys* lua, const std::vector<SettingSpec>& settings) {
    bool allGood = true;
    for (const SettingSpec& spec : settings) {
        int64_t number = 0;
        if (lua->State() == nullptr || !ReadSetting(lua->State(), spec, &number)) {
            Talvik::Printer()->Print("缺少设置%s(应为%s)", spec.name,
                                     spec.kind == SettingSpec::kText ? "文本" : "数字");
            allGood = false;
        } else if (spec.kind == SettingSpec::kNumber && (number < spec.min || number > spec.max)) {
            Talvik::Printer()->Print("设置%s超出范围(%lld到%lld)", spec.name,
                                     static_cast<long long>(spec.min),
                                     static_cast<long long>(spec.max));
            allGood = false;
        }
    }
    return allGood;
}
