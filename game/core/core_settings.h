#pragma once
// The one list of the settings the game reads, checked once after the scripts ran, so
// a missing or out-of-range setting is named at start-up instead of stopping a handler
// later. Main thread only. Later parts of the game add their settings to the list.

#include <cstdint>
#include <vector>

namespace Talvik {
class LuaSys;
}

struct SettingRule {
    enum Kind { kNumber, kText };
    const char* name;
    Kind kind;
    // Inclusive bounds of a number; ignored for a text.
    int64_t min = INT64_MIN;
    int64_t max = INT64_MAX;
    // When set, the rule holds only while that setting is 1 (a feature's switch).
    const char* onlyWhen = nullptr;
};

// The settings of the core: peers, the game database, the back office, the preload, the
// alert and the backlog of statements for the logic database server.
const std::vector<SettingRule>& CoreSettings();

// Prints every setting of the list that is missing, of the wrong kind or out of range,
// by name (never its value: some are secrets); true when none is.
bool CheckSettings(Talvik::LuaSys* lua, const std::vector<SettingRule>& settings);
