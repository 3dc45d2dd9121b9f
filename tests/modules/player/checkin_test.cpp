#include "game/modules/player/checkin.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "framework/foundation/clock.h"
#include "framework/foundation/data.h"
#include "framework/foundation/date.h"
#include "framework/foundation/serialize.h"
#include "game/config/checkin_xml.h"
#include "game/core/player/player.h"
#include "game/modules/player/checkin_vip.h"
#include "game/modules/player/viplevel.h"
#include "modules/player/module_fixture.h"
#include "support/game_tables.h"
#include "support/output_capture.h"
#include "support/player_log.h"

namespace {

using korvath_test::PlayerLog;
using Lines = std::vector<std::string>;
using Talvik::Data;

// Checkin.xml: day n gives n silver, days 1 to 7. CheckinVip.xml: VIP 1 gives 10 bound
// gold, VIP 2 20; no other VIP level has an entry.
std::string CheckinXml() {
    std::string xml = "<CheckinList>";
    for (int day = 1; day <= 7; ++day) {
        xml += "<Checkin day='" + std::to_string(day) + "'><Silver value='" + std::to_string(day) +
               "'/></Checkin>";
    }
    return xml + "</CheckinList>";
}
constexpr const char* kCheckinVipXml = R"(<CheckinVipList>
    <CheckinVip viplevel="1"><Bindgold value="10"/></CheckinVip>
    <CheckinVip viplevel="2"><Bindgold value="20"/></CheckinVip>
</CheckinVipList>)";

class CheckinTest : public korvath_test::ModuleTest {
  protected:
    void SetUp() override {
        ModuleTest::SetUp();
        korvath_test::SetXmlTable<Checkin_xml>("Checkin.xml", CheckinXml());
        korvath_test::SetXmlTable<CheckinVip_xml>("CheckinVip.xml", kCheckinVipXml);
    }

    struct Row {
        int checkin = 0;
        int64_t checkintime = 0;
        int64_t checkinviptime = 0;
        int viplevel = 0;
    };
    // Player 42301 from a row with these columns and no money, online.
    static void Load(Player& player, const Row& row) {
        Data data;
        data["player"]["playerid"] = 42301;
        data["player"]["quhao"] = 301;
        data["player"]["checkin"] = row.checkin;
        data["player"]["checkintime"] = row.checkintime;
        data["player"]["checkinviptime"] = row.checkinviptime;
        data["player"]["viplevel"] = row.viplevel;
        player.DBRead(data);
        player.SetSocketID(0x01000001u);
    }

    // Seconds since 1970 of a local time "YYYY-MM-DD hh:mm:ss"; 0 for null.
    static int64_t Time(const char* local) {
        return local != nullptr ? Talvik::Date::String_Time(local) : 0;
    }
    static void SetNow(int64_t seconds) { Talvik::Clock::SetForTest(seconds * 1000); }

    // A request of that kind with one key of the client's own, which every reply keeps.
    static Data Send(Player& player, int fid, int kind) {
        Data request;
        request["seq"] = 5;
        player.OnMessage(fid, kind, request);
        return request;
    }
    static std::string State(int checkin, bool cancheck) {
        return PlayerLog::Client(16, 1,
                                 R"({["seq"]=5,["checkin"]=)" + std::to_string(checkin) +
                                     R"(,["cancheck"]=)" + (cancheck ? "1" : "0") + "}");
    }
    static std::string VipState(bool cancheck) {
        return PlayerLog::Client(
            17, 1, std::string(R"({["seq"]=5,["cancheck"]=)") + (cancheck ? "1" : "0") + "}");
    }
    static std::string Saved(int checkin, int64_t time) {
        return PlayerLog::Sql("update Player set checkin=" + std::to_string(checkin) +
                              ",checkintime=" + std::to_string(time) + " where playerid=42301");
    }
    static std::string VipSaved(int64_t time) {
        return PlayerLog::Sql("update Player set checkinviptime=" + std::to_string(time) +
                              " where playerid=42301");
    }
    // The common save of the shared Player values with this money, and the push of the
    // balance a reward changed (1 silver, 2 bound gold).
    static Lines Given(int kind, int silver, int bindgold) {
        const std::string value = std::to_string(kind == 1 ? silver : bindgold);
        return {PlayerLog::Key(
                    "4_42301_0",
                    "update Player set level=0,exp=0,gold=0,silver=" + std::to_string(silver) +
                        ",bindgold=" + std::to_string(bindgold) +
                        ",at=0,attime=0,power=0,dex=0 where playerid=42301"),
                PlayerLog::Client(12, kind,
                                  std::string(kind == 1 ? R"({["silver"]=)" : R"({["bindgold"]=)") +
                                      value + "}")};
    }
};

TEST_F(CheckinTest, TheStateAnswersByTheLocalCalendarDay) {
    struct Case {
        const char* name;
        const char* last;  // the stored time of both check-ins, local; null: never
        const char* now;
        bool cancheck;
    };
    const Case cases[] = {
        {"never checked in", nullptr, "2015-01-01 10:00:00", true},
        {"23:59 and then 00:01", "2015-01-01 23:59:00", "2015-01-02 00:01:00", true},
        {"the day's last second and then the next day's first", "2015-01-01 23:59:59",
         "2015-01-02 00:00:01", true},
        {"00:01 and then 23:59 of the same day", "2015-01-02 00:01:00", "2015-01-02 23:59:00",
         false},
        {"midnight and then its next second", "2015-01-02 00:00:00", "2015-01-02 00:00:01", false},
        {"three days missed", "2014-12-29 22:00:00", "2015-01-02 08:00:00", true},
        {"the clock set back a day", "2015-01-03 09:00:00", "2015-01-02 09:00:00", true},
        {"the clock set back within the day", "2015-01-02 09:00:00", "2015-01-02 08:00:00", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetNow(Time(c.now));
        Player player(42301);
        Load(player, {2, Time(c.last), Time(c.last), 1});
        PlayerLog log;
        Send(player, 16, Checkin::kGetCheckinState);
        Send(player, 17, CheckinVip::kGetCheckinVipState);
        EXPECT_EQ(log.Take(), (Lines{State(2, c.cancheck), VipState(c.cancheck)}));
    }
}

TEST_F(CheckinTest, TheVipStateAnswersByTheDateWhateverTheVipLevel) {
    Player player(42301);
    Load(player, {});
    PlayerLog log;
    Send(player, 17, CheckinVip::kGetCheckinVipState);
    EXPECT_EQ(log.Take(), Lines{VipState(true)});
}

TEST_F(CheckinTest, OtherKindsAreIgnored) {
    Player player(42301);
    Load(player, {0, 0, 0, 1});
    PlayerLog log;
    for (const int fid : {16, 17}) {
        for (const int kind : {-1, 1, 3, 4}) {
            SCOPED_TRACE(std::to_string(fid) + "." + std::to_string(kind));
            const Data request = Send(player, fid, kind);
            EXPECT_EQ(Talvik::SSerialize::ToString(request), R"({["seq"]=5})");
            EXPECT_TRUE(log.Take().empty());
        }
    }
}

}  // namespace
