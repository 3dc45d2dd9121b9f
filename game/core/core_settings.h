#pragma once
// The one list of the settings the game reads, and the one way it reads them. The list is
// checked once after the scripts ran, and a reload's scripts before they replace the ones
// in use, so a missing or out-of-range setting is named at start-up instead of stopping a
// handler later. A read names its setting as a literal that is looked up in the list when
// the code is compiled: a name that is not on it, or is on it as another kind, does not
// build, so no setting the game reads can be left off. Main thread only.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace Talvik {
class LuaSys;
}

struct SettingRule {
    // A whole number, a text, or a number that may hold a fraction (read as a double).
    enum Kind { kNumber, kText, kFraction };
    const char* name;
    Kind kind;
    // Inclusive bounds of a whole number; ignored for the other kinds.
    int64_t min = INT64_MIN;
    int64_t max = INT64_MAX;
    // When set, the rule holds only while that setting is 1 (a feature's switch).
    const char* onlyWhen = nullptr;
};

namespace core_settings_detail {

constexpr int64_t kPortMin = 1;
constexpr int64_t kPortMax = 65535;
// Tools::RandomInt draws from at most 327,679,999 results: bounds from 0 to this stay
// within that whatever their pair.
constexpr int64_t kRollBoundMax = 327679998;
// The longest account name, password or player name a setting may allow: far below what
// would keep their statements from fitting one frame, which a name already taken into
// memory must never fail to do.
constexpr int64_t kNameBytesMax = 4096;

// The settings of the core: peers, the game database, the back office, the preload, the
// alert and the backlog of statements for the logic database server; then those of the
// modules, the battles and the services.
inline constexpr SettingRule kList[] = {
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
    {"def_accountminlength", SettingRule::kNumber, 0, kNameBytesMax},
    {"def_accountmaxlength", SettingRule::kNumber, 0, kNameBytesMax},
    {"def_pswminlength", SettingRule::kNumber, 0, kNameBytesMax},
    {"def_pswmaxlength", SettingRule::kNumber, 0, kNameBytesMax},
    {"def_nameminlength", SettingRule::kNumber, 0, kNameBytesMax},
    {"def_namemaxlength", SettingRule::kNumber, 0, kNameBytesMax},
    // A new player's money and action points.
    {"def_active_gold", SettingRule::kNumber, INT32_MIN, INT32_MAX},
    {"def_active_silver", SettingRule::kNumber, INT32_MIN, INT32_MAX},
    {"def_active_bindgold", SettingRule::kNumber, INT32_MIN, INT32_MAX},
    {"def_at_max", SettingRule::kNumber, 0, INT32_MAX},
    // Minutes per regenerated action point: at least one, and few enough that an
    // interval's seconds stay an int and the wait for a full cap fits 64 bits.
    {"def_at_minute", SettingRule::kNumber, 1, INT32_MAX / 60},
    // The levels from which line-up positions 4, 5 and 6 open and the extra hero may be
    // set; a player's level is 1 or more and an int.
    {"def_level_hero_4", SettingRule::kNumber, 1, INT32_MAX},
    {"def_level_hero_5", SettingRule::kNumber, 1, INT32_MAX},
    {"def_level_hero_6", SettingRule::kNumber, 1, INT32_MAX},
    {"def_level_herox", SettingRule::kNumber, 1, INT32_MAX},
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
    // least 1), the battle's scene, the ids kept per level and zone at shut-down, and the
    // chance of an attempt at equal levels, its change per level apart and its ceiling.
    {"def_sf_enable", SettingRule::kNumber, 0, 1},
    {"def_sf_at", SettingRule::kNumber, 1, INT32_MAX, "def_sf_enable"},
    {"def_sf_sceneid", SettingRule::kNumber, INT32_MIN, INT32_MAX, "def_sf_enable"},
    {"def_sf_saveplayer_num", SettingRule::kNumber, INT32_MIN, INT32_MAX, "def_sf_enable"},
    {"def_sf_ratio_base", SettingRule::kFraction, INT64_MIN, INT64_MAX, "def_sf_enable"},
    {"def_sf_ratio_level", SettingRule::kFraction, INT64_MIN, INT64_MAX, "def_sf_enable"},
    {"def_sf_ratio_max", SettingRule::kFraction, INT64_MIN, INT64_MAX, "def_sf_enable"},
};

consteval bool SameName(const char* a, const char* b) {
    while (*a != '\0' && *a == *b) {
        ++a;
        ++b;
    }
    return *a == *b;
}

// The place of the setting of that name and kind in the list; -1 when it has none.
consteval int Find(const char* name, SettingRule::Kind kind) {
    for (size_t i = 0; i < sizeof(kList) / sizeof(kList[0]); ++i) {
        if (kList[i].kind == kind && SameName(kList[i].name, name)) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

// Never defined and not constexpr: a read of a setting that is not on the list reaches
// it while being compiled, and the build stops there naming it.
void ThisSettingIsNotOnTheList();

}  // namespace core_settings_detail

// A setting of the list of one kind, named by a literal; the lookup is done by the
// compiler.
template <SettingRule::Kind K>
class ListedSetting {
  public:
    template <size_t N>
    consteval ListedSetting(const char (&name)[N])  // NOLINT: taken from a literal on purpose
        : index_(core_settings_detail::Find(name, K)) {
        if (index_ < 0) {
            core_settings_detail::ThisSettingIsNotOnTheList();
        }
    }
    const SettingRule& Rule() const { return core_settings_detail::kList[index_]; }
    const char* Name() const { return Rule().name; }

  private:
    int index_;
};

using NumberSettingName = ListedSetting<SettingRule::kNumber>;
using TextSettingName = ListedSetting<SettingRule::kText>;
using FractionSettingName = ListedSetting<SettingRule::kFraction>;

// The whole list, for the checks.
const std::vector<SettingRule>& CoreSettings();

// Prints every setting of the list that is missing, of the wrong kind or out of range,
// by name (never its value: some are secrets); true when none is.
bool CheckSettings(Talvik::LuaSys* lua, const std::vector<SettingRule>& settings);

// The setting's value now. Settings are read at every use, so a reload takes effect at
// the next read; start-up and every reload checked the whole list, so a setting whose
// rule holds is there (a missing one would be a fault of the program, and asserts).
int64_t SettingNumber(NumberSettingName name);
// The same as an int, as most readers take it; most rules keep it within one.
int SettingInt(NumberSettingName name);
std::string SettingText(TextSettingName name);
// The number, fraction and all; 0 when it is not a number.
double SettingFraction(FractionSettingName name);
// A feature's switch: on only when the setting is the number 1.
bool SettingSwitchedOn(NumberSettingName name);

// For a read that must refuse rather than stop: a setting that a switch turned off by a
// reload may be gone, and a GM request is never asserted on. Checked against its rule
// now, its switch aside; false, with the name printed, when missing or out of range.
bool ReadCheckedSetting(NumberSettingName name, int64_t* value);
bool ReadCheckedSetting(TextSettingName name, std::string* value);
