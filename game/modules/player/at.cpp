/*
 * Keeps the action points and the regeneration clock, where attime_ is the start of the running
 * interval and 0 means none runs. GetAT turns whole elapsed intervals into points and advances the
 * clock by exactly those intervals. Reaching the cap stops the clock. StartClock restarts it
 * whenever points sit below the cap. Every change is written through BaseInfo's common row save.
 */
#include "game/modules/player/at.h"

#include <algorithm>
#include <cinttypes>
#include <climits>
#include <cstdint>

#include "framework/foundation/date.h"
#include "framework/foundation/print_sys.h"
#include "game/core/core_settings.h"
#include "game/core/player/player.h"
#include "game/modules/player/base_info.h"
#include "game/modules/player/player_row.h"

namespace {

int Setting(NumberSettingName name) {
    return SettingInt(name);
}

int MaxAT() {
    return Setting("def_at_max");
}

// Minutes per regenerated point; below 1 nothing regenerates.
int Minute() {
    return Setting("def_at_minute");
}

}  // namespace

AT::AT(Player* owner) : PlayerLogic(owner), at_(MaxAT()) {}

void AT::DBRead(Talvik::Data& row) {
    at_ = player_row::Int(row, "at");
    attime_ = player_row::Number(row, "attime");
    // The clock is only ever started at the present: one before 1970 was never started,
    // and the time since it would pass the 64-bit range. It starts again now.
    if (attime_ < 0) {
        Talvik::Printer()->Print("AT::DBRead attime无效,按0处理,playerid=%" PRId64
                                 ",attime=%" PRId64,
                                 GetPlayerID(), attime_);
        attime_ = 0;
    }
    StartClock(MaxAT(), Minute());
}

Talvik::Data AT::GetData() {
    // Due regeneration is applied first, so the fields read below are current and less than one
    // interval has passed.
    GetAT();
    const int max = MaxAT();
    const int minute = Minute();
    Talvik::Data d;
    d["at"] = at_;
    d["maxat"] = max;
    if (attime_ != 0 && minute >= 1) {
        const int64_t interval = static_cast<int64_t>(minute) * 60;
        const int64_t next =
            std::max<int64_t>(1, interval - (Talvik::Date::GetNowTime() - attime_));
        d["1"] = next;
        d["2"] = (static_cast<int64_t>(max) - at_) * interval + next;
    }
    return d;
}

int AT::GetAT() {
    const int max = MaxAT();
    const int minute = Minute();
    if (attime_ == 0) {
        // No clock was running, so nothing is due; this may start one, without saving.
        StartClock(max, minute);
        return at_;
    }
    if (minute < 1)
        return at_;
    const int64_t interval = static_cast<int64_t>(minute) * 60;
    // With minute 5 the interval is 300 seconds; after 750 seconds n is 2, two points are added,
    // attime_ moves on 600, and 150 seconds count toward the next point.
    const int64_t n = (Talvik::Date::GetNowTime() - attime_) / interval;
    if (n <= 0)
        return at_;
    // After a long absence n can be huge; the 64-bit sum is bounded before the int cast.
    at_ = static_cast<int>(std::min<int64_t>(static_cast<int64_t>(at_) + n, INT_MAX));
    attime_ += interval * n;
    if (at_ >= max) {
        at_ = max;
        // At the cap the clock stops and the seconds carried over are dropped.
        attime_ = 0;
    }
    Save();
    return at_;
}

void AT::AddAT(int n) {
    const int max = MaxAT();
    // A gain may pass the cap; only regeneration is capped.
    at_ = static_cast<int>(std::clamp<int64_t>(static_cast<int64_t>(at_) + n, 0, INT_MAX));
    if (at_ >= max) {
        attime_ = 0;
    } else {
        StartClock(max, Minute());
    }
    Save();
    Talvik::Data d = GetData();
    SendToClient(kATChanged, d);
}

void AT::FillAT() {
    const int max = MaxAT();
    if (at_ >= max)
        return;
    AddAT(max - at_);
}

void AT::Save() {
    GetPlayer()->GetLogic<BaseInfo>()->Save();
}

void AT::StartClock(int max, int minute) {
    if (attime_ == 0 && at_ < max && minute >= 1)
        attime_ = Talvik::Date::GetNowTime();
}
