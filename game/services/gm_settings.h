#pragma once
// The settings a GM web request reads, read when the request needs them. Each is on the
// start-up list, so it was there at start-up and a reload without it is refused; one
// missing or out of range all the same is printed by name and the request refused,
// never asserted on. Main thread only.

#include <cstdint>
#include <string>

#include "game/core/core_settings.h"

// False, with the name printed, when the setting is missing or out of its range.
bool ReadNumberSetting(NumberSettingName name, int64_t* value);
bool ReadTextSetting(TextSettingName name, std::string* value);
