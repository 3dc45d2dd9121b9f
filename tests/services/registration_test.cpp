#include "game/services/registration.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "framework/foundation/data.h"
#include "framework/foundation/singleton.h"
#include "game/core/registry/m_logic_manager.h"
#include "game/services/config_manager.h"
#include "game/services/notice_manager.h"
#include "game/services/paomadeng_manager.h"
#include "services/service_fixture.h"
#include "support/player_log.h"

namespace {

using korvath_test::PlayerLog;
using Lines = std::vector<std::string>;

class RegistrationTest : public korvath_test::ServiceTest {};

TEST_F(RegistrationTest, TheThreeManagersAreRegisteredUnderTheirNumbers) {
    const MLogicManager::Map& managers = Talvik::SSingleton<MLogicManager>::Instance()->GetMap();
    ASSERT_EQ(managers.size(), 3u);
    EXPECT_EQ(managers.at(3), Talvik::SSingleton<ConfigManager>::Instance());
    EXPECT_EQ(managers.at(8), Talvik::SSingleton<PaomadengManager>::Instance());
    EXPECT_EQ(managers.at(9), Talvik::SSingleton<NoticeManager>::Instance());
}

TEST_F(RegistrationTest, APlayersMessagesReachTheManagers) {
    constexpr unsigned kKey = 0x01000105u;
    Online(42105, 5, kKey);
    PlayerLog log;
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
        EXPECT_EQ(log.Take(), row.replies);
    }
}

}  // namespace
