/*
 * Tests that CheckSettings, given a Lua state holding setting globals and the rule list
 * CoreSettings(), accepts the bundled values without printing anything and rejects bad values with
 * one console line per bad setting that names it but never shows a secret. Each fixture test first
 * runs a script through Run, then captures console output only around the check. One test instead
 * loads the process-wide LuaSys singleton, where ReadCheckedSetting, SettingSwitchedOn and
 * SettingFraction find their globals, and closes it afterwards.
 */
#include "game/core/core_settings.h"

#include <gtest/gtest.h>

#include <string>

#include "framework/foundation/singleton.h"
#include "framework/runtime/loaders/lua_sys.h"
#include "support/output_capture.h"

namespace {

// Every core setting with a good value, as the bundled scripts have them.
const char* const kGoodSettings = R"(
dbserver_ip = "127.0.0.1"
server_dbserver_port = 9101
logserver_ip = "127.0.0.1"
server_logserver_port = 9102
accountserver_ip = "127.0.0.1"
server_accountserver_port = 9103
dbserver_odbc_driver = "SQLite3"
dbserver_dbname = "Korvath.db"
dbserver_user = "sa"
dbserver_password = "secret-583917"
dbserver_backlog_bytes = 67108864
web_korvath_port = 9300
def_korvath_yujiazai = 100
houtai_ip = "127.0.0.1"
houtai_port = 9400
def_phone_number = "00000000000"
def_phone_appkey = ""
def_phone_sdkappid = ""
encrypt_key = "key-PRTWZN"
gm_default_psw = "psw-kqvte83"
def_accountminlength = 3
def_accountmaxlength = 20
def_pswminlength = 6
def_pswmaxlength = 20
def_nameminlength = 2
def_namemaxlength = 16
def_active_gold = 100
def_active_silver = 10000
def_active_bindgold = 50
def_at_max = 120
def_at_minute = 6
def_level_hero_4 = 5
def_level_hero_5 = 10
def_level_hero_6 = 15
def_level_herox = 20
def_baseinfo_max_power = 100
def_adventure_at = 6
def_adventure_reset = 20
def_battle_angle_init = 0
def_battle_angle_max = 100
def_battle_angle_base = 25
def_mail_title_length = 60
def_mail_text_length = 600
def_mail_max_num = 50
def_mail_max_day = 7
def_notice_single = 10
def_strengthen_silver_base = 1000
def_strengthen_silver_level = 200
def_strengthen_level_1 = 1
def_strengthen_level_2 = 3
def_forging_Weapon = 20
def_forging_Armour = 15
def_forging_Ornament = 15
def_forging_Helm = 30
def_material_peiyangdan = 3102
def_train_peiyangdan_num = 10
def_train_gold_num = 5
def_train_potent_1 = 1
def_train_potent_2 = 5
def_train_attribute_1 = 1
def_train_attribute_2 = 10
def_material_breachstone = 3101
def_gethero1_freenum = 3
def_gethero1_interval = 10
def_gethero2_hour = 24
def_gethero3_hour = 72
def_gethero1_money = 10
def_gethero2_money = 100
def_gethero3_money = 300
def_gethero1_material = 9001
def_gethero1_materia2 = 9002
def_gethero1_materia3 = 9003
def_gethero2_material = 9002
def_gethero3_material = 9003
web_key = "key-korvath"
def_show_http_error = 1
def_research_material = 8001
def_sf_enable = 0
)";

// Holds one LuaSys per test; CheckSettings is handed a pointer to it rather than the shared
// singleton.
class CoreSettingsTest : public ::testing::Test {
  protected:
    // Runs Init before every script, so each row of the table test sets up the state again before
    // its globals are loaded.
    void Run(const std::string& script) {
        lua_.Init();
        ASSERT_EQ(luaL_dostring(lua_.State(), script.c_str()), 0);
    }
    Talvik::LuaSys lua_;
};

TEST_F(CoreSettingsTest, TheBundledValuesPass) {
    Run(kGoodSettings);
    // The capture starts after Run, so it records only what the check prints.
    korvath_test::OutputCapture capture;
    EXPECT_TRUE(CheckSettings(&lua_, CoreSettings()));
    EXPECT_TRUE(capture.ConsoleLines().empty());
}

// Each row appends one assignment after the good script, and Lua keeps the later value:
// "houtai_port = 0" replaces 9400, and "= nil" removes the global. Worked bounds: 3000000000 is
// past an int's 2147483647, and 35791395 minutes times 60 is 2147483700 seconds, also past it,
// while 35791394 would give 2147483640.
TEST_F(CoreSettingsTest, EachBadSettingIsNamedAndNeverItsValue) {
    struct Row {
        const char* name;
        const char* change;
        const char* named;
    } rows[] = {
        {"missing", "server_logserver_port = nil", "server_logserver_port"},
        {"text for a number", "web_korvath_port = \"9300\"", "web_korvath_port"},
        {"number for a text", "houtai_ip = 1", "houtai_ip"},
        {"port zero", "houtai_port = 0", "houtai_port"},
        {"port too large", "server_dbserver_port = 70000", "server_dbserver_port"},
        {"no backlog", "dbserver_backlog_bytes = 0", "dbserver_backlog_bytes"},
        {"missing secret", "dbserver_password = nil", "dbserver_password"},
        {"missing cipher key", "encrypt_key = nil", "encrypt_key"},
        {"missing default GM password", "gm_default_psw = nil", "gm_default_psw"},
        {"negative bound", "def_pswminlength = -1", "def_pswminlength"},
        {"names too long for a statement", "def_namemaxlength = 1000000", "def_namemaxlength"},
        {"negative action point cap", "def_at_max = -1", "def_at_max"},
        {"a battle that pays action points", "def_adventure_at = -1", "def_adventure_at"},
        {"money beyond an int", "def_active_silver = 3000000000", "def_active_silver"},
        {"a mailbox of no mails", "def_mail_max_num = 0", "def_mail_max_num"},
        {"missing notice limit", "def_notice_single = nil", "def_notice_single"},
        {"a strengthening span the draw cannot take", "def_strengthen_level_2 = 400000000",
         "def_strengthen_level_2"},
        {"a negative strengthening price", "def_strengthen_silver_level = -1",
         "def_strengthen_silver_level"},
        {"free pills back from a training", "def_train_peiyangdan_num = -1",
         "def_train_peiyangdan_num"},
        {"a roll bound too wide to draw", "def_train_potent_2 = 327679999", "def_train_potent_2"},
        {"a negative draw price", "def_gethero2_money = -1", "def_gethero2_money"},
        {"a draw wait past an int of seconds", "def_gethero1_interval = 35791395",
         "def_gethero1_interval"},
        {"the second draw material missing", "def_gethero1_materia2 = nil",
         "def_gethero1_materia2"},
        {"anger lost by a blow", "def_battle_angle_base = -5", "def_battle_angle_base"},
        {"missing anger ceiling", "def_battle_angle_max = nil", "def_battle_angle_max"},
        {"action points that never come back", "def_at_minute = 0", "def_at_minute"},
        {"a regeneration interval past an int of seconds", "def_at_minute = 35791395",
         "def_at_minute"},
        {"missing sixth line-up position", "def_level_hero_6 = nil", "def_level_hero_6"},
        {"an extra hero from level 0", "def_level_herox = 0", "def_level_herox"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // The trailing newline keeps the appended assignment on its own line.
        Run(std::string(kGoodSettings) + row.change + "\n");
        korvath_test::OutputCapture capture;
        EXPECT_FALSE(CheckSettings(&lua_, CoreSettings()));
        const auto lines = capture.ConsoleLines();
        // Exactly one line, because the rest of the script is still good and only the changed
        // setting may be reported.
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_NE(lines[0].find(row.named), std::string::npos) << lines[0];
        // The secrets are looked for in the whole captured text, not just the one line, so no
        // other output may echo them either.
        for (const char* secret : {"secret-583917", "key-PRTWZN", "psw-kqvte83"}) {
            EXPECT_EQ(capture.ConsoleText().find(secret), std::string::npos) << secret;
        }
    }
}

TEST_F(CoreSettingsTest, EveryMissingSettingIsNamedNotOnlyTheFirst) {
    // Only dbserver_ip is set, so every other unconditional rule finds its setting missing.
    Run("dbserver_ip = \"127.0.0.1\"\n");
    korvath_test::OutputCapture capture;
    EXPECT_FALSE(CheckSettings(&lua_, CoreSettings()));
    // A feature's settings are named only when its switch is on, and here it is not.
    size_t checked = 0;
    for (const SettingRule& rule : CoreSettings()) {
        checked += rule.onlyWhen == nullptr ? 1 : 0;
    }
    // One line per unconditional rule, less one for dbserver_ip, which the script did set; a check
    // that stopped at the first failure would print just one line.
    EXPECT_EQ(capture.ConsoleLines().size(), checked - 1);
}

// A request that needs a setting now checks it against its rule whatever its feature's
// switch says, and refuses by name rather than stopping.
TEST_F(CoreSettingsTest, ACheckedReadRefusesWhatItsRuleDoesNot) {
    // The checked reads look their settings up in this shared instance, so the globals go there
    // and it is closed at the end to leave nothing for later tests.
    Talvik::LuaSys* shared = Talvik::SSingleton<Talvik::LuaSys>::Instance();
    shared->Init();
    // def_sf_enable = 0 turns the feature off, yet def_sf_at = 0 is still judged by its rule when
    // read.
    ASSERT_EQ(luaL_dostring(shared->State(), "def_sf_enable = 0 def_sf_at = 0 def_at_minute = 6"),
              0);
    int64_t value = -1;
    {
        korvath_test::OutputCapture capture;
        // A refused read leaves the output untouched, so the sentinel -1 survives.
        EXPECT_FALSE(ReadCheckedSetting("def_sf_at", &value));
        EXPECT_EQ(value, -1);
        ASSERT_EQ(capture.ConsoleLines().size(), 1u);
        EXPECT_NE(capture.ConsoleLines()[0].find("def_sf_at"), std::string::npos);
    }
    EXPECT_TRUE(ReadCheckedSetting("def_at_minute", &value));
    EXPECT_EQ(value, 6);
    // A switch set to 0 reads as off.
    EXPECT_FALSE(SettingSwitchedOn("def_sf_enable"));
    // A chance that is not there reads as 0, as it always has.
    EXPECT_EQ(SettingFraction("def_sf_ratio_max"), 0.0);
    shared->Close();
}

TEST_F(CoreSettingsTest, ANegativePreloadCountPasses) {
    // The later assignment overrides the bundled 100; the check must still pass, since the message
    // treats a negative count as 0 players.
    Run(std::string(kGoodSettings) + "def_korvath_yujiazai = -3\n");
    EXPECT_TRUE(CheckSettings(&lua_, CoreSettings())) << "it reads as 0 players";
}

}  // namespace
