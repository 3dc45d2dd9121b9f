#include "game/services/gm_settings.h"

#include <cstring>
#include <vector>

#include "framework/foundation/print_sys.h"
#include "framework/foundation/singleton.h"
#include "framework/runtime/loaders/lua_sys.h"
#include "game/core/core_settings.h"

namespace {

// Checks the setting against its rule of the start-up list; prints why when it fails.
bool CheckOne(const char* name) {
    for (const SettingRule& rule : CoreSettings()) {
        if (std::strcmp(rule.name, name) == 0) {
            return CheckSettings(Talvik::SSingleton<Talvik::LuaSys>::Instance(), {rule});
        }
    }
    Talvik::Printer()->SASSERT("gm_settings: %s不在启动设置列表中", name);
    return false;
}

}  // namespace

bool ReadNumberSetting(const char* name, int64_t* value) {
    if (!CheckOne(name)) {
        return false;
    }
    *value = Talvik::SSingleton<Talvik::LuaSys>::Instance()->GetGlobal(name).ToNumber();
    return true;
}

bool ReadTextSetting(const char* name, std::string* value) {
    if (!CheckOne(name)) {
        return false;
    }
    *value = Talvik::SSingleton<Talvik::LuaSys>::Instance()->GetGlobal(name).ToString();
    return true;
}
