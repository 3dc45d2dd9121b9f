/*
 * Checks how the game registers its server-wide managers and a player's modules. The manager test
 * reads the manager registry directly. The module test finds each module's place in the game's
 * list by running that list on a registry that already holds the module, counting what was made
 * before the duplicate stopped it, and sorting the modules by those counts. The last test sends
 * empty requests from an online player through the player manager and checks which manager numbers
 * answer.
 */
#include "game/services/registration.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "framework/foundation/data.h"
#include "framework/foundation/singleton.h"
#include "game/core/registry/logic_lists.h"
#include "game/core/registry/m_logic_manager.h"
#include "game/core/registry/p_logic_manager.h"
#include "game/modules/adventure/adventure.h"
#include "game/modules/equipment/equipment_forging.h"
#include "game/modules/equipment/equipment_fragment.h"
#include "game/modules/equipment/equipment_strengthen.h"
#include "game/modules/equipment/equipment_table.h"
#include "game/modules/hero/get_hero.h"
#include "game/modules/hero/hero_breach.h"
#include "game/modules/hero/hero_fragment.h"
#include "game/modules/hero/hero_table.h"
#include "game/modules/hero/hero_train.h"
#include "game/modules/hero/hero_upgrade.h"
#include "game/modules/player/at.h"
#include "game/modules/player/base_info.h"
#include "game/modules/player/checkin.h"
#include "game/modules/player/checkin_vip.h"
#include "game/modules/player/gold.h"
#include "game/modules/player/level.h"
#include "game/modules/player/mail.h"
#include "game/modules/player/material.h"
#include "game/modules/player/viplevel.h"
#include "game/modules/skill/skill_enlightenment.h"
#include "game/modules/skill/skill_fragment.h"
#include "game/modules/skill/skill_research.h"
#include "game/modules/skill/skill_table.h"
#include "game/services/config_manager.h"
#include "game/services/notice_manager.h"
#include "game/services/paomadeng_manager.h"
#include "services/service_fixture.h"
#include "support/output_capture.h"
#include "support/player_log.h"

namespace {

using korvath_test::PlayerLog;
using Lines = std::vector<std::string>;

class RegistrationTest : public korvath_test::ServiceTest {};

TEST_F(RegistrationTest, TheThreeManagersAreRegisteredUnderTheirNumbers) {
    const MLogicManager::Map& managers = Talvik::SSingleton<MLogicManager>::Instance()->GetMap();
    // Exactly three numbers, each mapped to its process singleton; the fids 3, 8 and 9 in the
    // message test below are these numbers.
    ASSERT_EQ(managers.size(), 3u);
    EXPECT_EQ(managers.at(3), Talvik::SSingleton<ConfigManager>::Instance());
    EXPECT_EQ(managers.at(8), Talvik::SSingleton<PaomadengManager>::Instance());
    EXPECT_EQ(managers.at(9), Talvik::SSingleton<NoticeManager>::Instance());
}

// How many of a player's modules the game's list makes before T: the list is run on a
// registry that holds a T already, so it makes every module before T's place and stops
// there, refusing the second T.
template <class T>
size_t MadeBefore() {
    // The installed lists are taken away only while the registry is built and put back at once, so
    // the rest of the process still sees them.
    const LogicLists* installed = LogicLists::Installed();
    LogicLists::Install(nullptr);
    PLogicManager registry(nullptr);
    LogicLists::Install(installed);
    // T goes in first, so when the list reaches T's own place the second registration throws and
    // the list stops there.
    registry.Register<T>(nullptr);
    korvath_test::OutputCapture capture;
    EXPECT_ANY_THROW(GameLogicLists().RegisterPlayerLogics(registry, nullptr));
    // One is taken off for the T registered above: if T is third in the list, two modules are
    // made, the map holds three and the result is 2.
    return registry.GetMap().size() - 1;
}

template <class... T>
std::vector<std::string> ConstructionOrder() {
    // std::map keeps its keys ascending, so walking it gives the names in the list's order; two
    // types at one place would leave a single name and a shorter vector.
    std::map<size_t, std::string> byPlace;
    ((byPlace[MadeBefore<T>()] = T(nullptr).GetName()), ...);
    std::vector<std::string> names;
    for (const auto& [place, name] : byPlace) {
        names.push_back(name);
    }
    return names;
}

TEST_F(RegistrationTest, APlayersModulesAreMadeInTheirListedOrder) {
    // Given in number order; made in the list's.
    const std::vector<std::string> made =
        ConstructionOrder<BaseInfo, HeroTable, EquipmentTable, SkillTable, Material, Level, Gold,
                          AT, Viplevel, Mail, Checkin, CheckinVip, Hero_Fragment, Hero_Upgrade,
                          Hero_Train, Hero_Breach, Equipment_Fragment, Equipment_Strengthen,
                          Equipment_Forging, Skill_Fragment, Skill_Enlightenment, Skill_Research,
                          Adventure, GetHero>();
    // The one difference from the given order: Hero_Train is made before Hero_Fragment and
    // Hero_Upgrade, though it is given after them.
    EXPECT_EQ(made, (std::vector<std::string>{"BaseInfo",
                                              "HeroTable",
                                              "EquipmentTable",
                                              "SkillTable",
                                              "Material",
                                              "Level",
                                              "Gold",
                                              "AT",
                                              "Viplevel",
                                              "Mail",
                                              "Checkin",
                                              "CheckinVip",
                                              "Hero_Train",
                                              "Hero_Fragment",
                                              "Hero_Upgrade",
                                              "Hero_Breach",
                                              "Equipment_Fragment",
                                              "Equipment_Strengthen",
                                              "Equipment_Forging",
                                              "Skill_Fragment",
                                              "Skill_Enlightenment",
                                              "Skill_Research",
                                              "Adventure",
                                              "GetHero"}));
}

TEST_F(RegistrationTest, APlayersMessagesReachTheManagers) {
    constexpr unsigned kKey = 0x01000105u;
    Online(42105, 5, kKey);
    PlayerLog log;
    // Each row sends an empty request to one fid and protocol and lists every client line
    // expected; manager 3 and protocol 7 of manager 9 answer nothing.
    struct Row {
        const char* name;
        int fid;
        int protocol;
        Lines replies;
    } rows[] = {
        {"settings: nothing", 3, 0, {}},
        {"announcements", 8, 0, {PlayerLog::Client(8, 1, "{}")}},
        {"notices", 9, 0, {PlayerLog::Client(9, 1, "{}")}},
        {"an unknown kind", 9, 7, {}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Talvik::Data request;
        Players()->OnClientMsg(kKey, row.fid, row.protocol, request);
        // Take drains the log, so each row compares only the lines its own message produced.
        EXPECT_EQ(log.Take(), row.replies);
    }
}

}  // namespace
