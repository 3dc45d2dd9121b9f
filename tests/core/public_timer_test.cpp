#include "game/core/stats/public_timer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "framework/foundation/clock.h"
#include "framework/foundation/data.h"
#include "framework/runtime/loop/main_thread.h"
#include "framework/runtime/loop/msg_sys.h"
#include "framework/runtime/loop/s_timer.h"
#include "framework/runtime/net/client.h"
#include "framework/runtime/net/net_helper.h"
#include "game/core/peers/db_interface.h"
#include "game/core/player/player_manager.h"
#include "game/core/stats/every_hour_log.h"
#include "game/core/stats/huo_yue_ren_shu.h"

namespace {

constexpr int64_t kSecond = 1000;

// Local wall-clock milliseconds of a date and time (the tests run with TZ=Asia/Shanghai).
int64_t LocalMs(int year, int month, int day, int hour, int minute, int second) {
    Talvik::SYSTEMTIME st;
    st.wYear = static_cast<uint16_t>(year);
    st.wMonth = static_cast<uint16_t>(month);
    st.wDay = static_cast<uint16_t>(day);
    st.wHour = static_cast<uint16_t>(hour);
    st.wMinute = static_cast<uint16_t>(minute);
    st.wSecond = static_cast<uint16_t>(second);
    return Talvik::Clock::FromLocal(st) * 1000;
}

// The log link is never connected: the statistics rows are dropped, as with a log server
// that is down, and the collectors' maps show whether a save ran.
class PublicTimerTest : public ::testing::Test {
  protected:
    ~PublicTimerTest() override { Talvik::Clock::ResetForTest(); }

    // Delays of the pending timers in milliseconds, ascending.
    std::vector<uint64_t> Delays(const PublicTimer& timer) const {
        std::vector<uint64_t> out;
        for (const uint64_t id : timer.Pending()) {
            out.push_back(timers_.GetEndTime(id));
        }
        std::sort(out.begin(), out.end());
        return out;
    }

    // Moves the clock and fires what is due.
    void Advance(int64_t milliseconds) {
        Talvik::Clock::AdvanceForTest(milliseconds);
        timers_.Update();
    }

    Talvik::MainThread loop_;
    Talvik::MsgSys queue_{&loop_};
    Talvik::NetHelper net_;
    Talvik::Client logicDb_{&net_, &queue_};
    Talvik::Client log_{&net_, &queue_};
    DBInterface db_{&logicDb_, &log_, nullptr, nullptr};
    PlayerManager players_;
    EveryHourLog everyHour_{&db_, &players_};
    HuoYueRenShu huoYue_{&db_};
    Talvik::STimer timers_;
};

TEST_F(PublicTimerTest, FirstFiringsFollowTheClock) {
    struct Row {
        const char* name;
        int64_t start;
        // Seconds until 23:58, 06:00, the hour and Monday 00:00, in ascending order.
        std::vector<uint64_t> delays;
    };
    // 2026-12-12 is a Saturday, 2026-12-14 a Monday.
    const Row rows[] = {
        {"Saturday 10:20:30", LocalMs(2026, 12, 12, 10, 20, 30), {2370, 49050, 70770, 135570}},
        {"Saturday 23:59:00", LocalMs(2026, 12, 12, 23, 59, 0), {60, 21660, 86340, 86460}},
        {"Monday 00:00:00", LocalMs(2026, 12, 14, 0, 0, 0), {3600, 21600, 86280, 604800}},
        {"Monday 23:58:00", LocalMs(2026, 12, 14, 23, 58, 0), {120, 21720, 86400, 518520}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Talvik::Clock::SetForTest(row.start);
        PublicTimer timer(&timers_, &everyHour_, &huoYue_);
        std::vector<uint64_t> expected;
        for (const uint64_t seconds : row.delays) {
            expected.push_back(seconds * kSecond);
        }
        EXPECT_EQ(Delays(timer), expected);
    }
    // Each destructor disarmed its four timers.
    EXPECT_FALSE(timers_.HaveTimer());
}

TEST_F(PublicTimerTest, TheHourlySaveComesAtTheFullHourThenEveryHour) {
    Talvik::Clock::SetForTest(LocalMs(2026, 12, 12, 10, 20, 30));
    PublicTimer timer(&timers_, &everyHour_, &huoYue_);
    const int64_t steps[] = {2370 * kSecond, 3600 * kSecond, 3600 * kSecond};
    for (size_t i = 0; i < std::size(steps); ++i) {
        SCOPED_TRACE(i);
        everyHour_.AddRegNum(5);
        Advance(steps[i] - 1);
        EXPECT_EQ(everyHour_.Zones().size(), 1u) << "saved early";
        Advance(1);
        EXPECT_TRUE(everyHour_.Zones().empty()) << "not saved on time";
        EXPECT_EQ(timer.Pending().size(), 4u);
    }
}

TEST_F(PublicTimerTest, TheHourKeepsItsStepWhenAFiringComesLate) {
    Talvik::Clock::SetForTest(LocalMs(2026, 12, 12, 10, 20, 30));
    PublicTimer timer(&timers_, &everyHour_, &huoYue_);
    // The main loop reaches the hourly timer 5 s late: the next one is an hour after that.
    Advance(2375 * kSecond);
    everyHour_.AddRegNum(5);
    Advance(3600 * kSecond - 1);
    EXPECT_EQ(everyHour_.Zones().size(), 1u);
    Advance(1);
    EXPECT_TRUE(everyHour_.Zones().empty());
}

TEST_F(PublicTimerTest, StartedAt2359TheActivePlayersAreSavedAt2358TheNextDay) {
    Talvik::Clock::SetForTest(LocalMs(2026, 12, 12, 23, 59, 0));
    PublicTimer timer(&timers_, &everyHour_, &huoYue_);
    huoYue_.Add(5, 42005);
    Advance(86340 * kSecond - 1);
    EXPECT_EQ(huoYue_.Zones().size(), 1u) << "saved early";
    Advance(1);
    EXPECT_TRUE(huoYue_.Zones().empty()) << "not saved at 23:58";
    // And again a day later, at the next 23:58:00.
    huoYue_.Add(5, 42005);
    Advance(86400 * kSecond - 1);
    EXPECT_EQ(huoYue_.Zones().size(), 1u);
    Advance(1);
    EXPECT_TRUE(huoYue_.Zones().empty());
    EXPECT_EQ(timer.Pending().size(), 4u);
}

TEST_F(PublicTimerTest, EveryTimerKeepsExactlyOnePendingFiringThroughAWeek) {
    Talvik::Clock::SetForTest(LocalMs(2026, 12, 14, 0, 0, 0));
    PublicTimer timer(&timers_, &everyHour_, &huoYue_);
    // A week in hours: 168 hourly, 7 + 7 daily and one weekly firing.
    for (int hour = 0; hour < 7 * 24; ++hour) {
        Advance(3600 * kSecond);
        ASSERT_EQ(timer.Pending().size(), 4u) << "hour " << hour;
    }
    // Back at Monday 00:00:00: the weekly timer has just been re-armed a week ahead, the
    // hourly one an hour ahead.
    const std::vector<uint64_t> expected = {3600 * kSecond, 21600 * kSecond, 86280 * kSecond,
                                            604800 * kSecond};
    std::vector<uint64_t> delays;
    for (const uint64_t id : timer.Pending()) {
        delays.push_back(timers_.GetEndTime(id));
    }
    std::sort(delays.begin(), delays.end());
    EXPECT_EQ(delays, expected);
}

TEST_F(PublicTimerTest, TheDestructorDisarmsWhatIsPending) {
    Talvik::Clock::SetForTest(LocalMs(2026, 12, 12, 10, 20, 30));
    {
        PublicTimer timer(&timers_, &everyHour_, &huoYue_);
        Advance(2370 * kSecond);
        EXPECT_TRUE(timers_.HaveTimer());
    }
    EXPECT_FALSE(timers_.HaveTimer());
}

}  // namespace
