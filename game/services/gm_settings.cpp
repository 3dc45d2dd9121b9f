/*
 * Thin wrappers that give each kind of setting its typed read through ReadCheckedSetting.
 */
#include "game/services/gm_settings.h"

bool ReadNumberSetting(NumberSettingName name, int64_t* value) {
    return ReadCheckedSetting(name, value);
}

bool ReadTextSetting(TextSettingName name, std::string* value) {
    return ReadCheckedSetting(name, value);
}
