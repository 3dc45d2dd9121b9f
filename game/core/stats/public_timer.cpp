/*
 * Arms four one-shot timers on an STimer table and re-arms each from its own callback. pending_
 * holds the ids not yet fired, so the destructor can delete them. The 23:58 callback saves the
 * active-player rows and the hourly one the registration rows; the 06:00 and weekly callbacks only
 * re-arm.
 */
#include "game/core/stats/public_timer.h"

#include "framework/foundation/date.h"
#include "framework/foundation/singleton.h"
#include "framework/runtime/loop/s_timer.h"
#include "game/core/stats/every_hour_log.h"
#include "game/core/stats/huo_yue_ren_shu.h"

namespace {

uint64_t Milliseconds(int seconds) {
    return static_cast<uint64_t>(seconds) * 1000;
}

// Up to the next full hour; a whole hour when started exactly on one.
uint64_t UntilNextHour() {
    const Talvik::SYSTEMTIME now = Talvik::Date::GetNowSYSTEMTIME();
    // At 14:25:10 the delay is 3600 - 1500 - 10 = 2090 s, which reaches 15:00:00; at exactly
    // 14:00:00 it is a full 3600 s.
    return Milliseconds(3600 - 60 * now.wMinute - now.wSecond);
}

}  // namespace

PublicTimer::PublicTimer()
    : PublicTimer(Talvik::SSingleton<Talvik::STimer>::Instance(),
                  Talvik::SSingleton<EveryHourLog>::Instance(),
                  Talvik::SSingleton<HuoYueRenShu>::Instance()) {}

PublicTimer::PublicTimer(Talvik::STimer* timers, EveryHourLog* everyHour, HuoYueRenShu* huoYue)
    : timers_(timers), everyHour_(everyHour), huoYue_(huoYue) {
    ArmDay2358();
    ArmDay0600();
    ArmHour(UntilNextHour());
    ArmWeek();
}

PublicTimer::~PublicTimer() {
    for (const uint64_t id : pending_) {
        timers_->DelTimer(id);
    }
    pending_.clear();
}

void PublicTimer::OnDay2358(uint64_t id, Talvik::Data& data) {
    (void)data;
    // The fired id is dropped first, so the destructor never deletes a timer that has already run.
    // The next firing is armed before the save.
    pending_.erase(id);
    ArmDay2358();
    huoYue_->Save();
}

void PublicTimer::OnDay0600(uint64_t id, Talvik::Data& data) {
    (void)data;
    pending_.erase(id);
    ArmDay0600();
}

void PublicTimer::OnHour(uint64_t id, Talvik::Data& data) {
    (void)data;
    pending_.erase(id);
    // A fixed hour, not re-aligned: the firings drift by the time each handling takes.
    ArmHour(kHourMilliseconds);
    everyHour_->Save();
}

void PublicTimer::OnWeek(uint64_t id, Talvik::Data& data) {
    (void)data;
    pending_.erase(id);
    ArmWeek();
}

void PublicTimer::ArmDay2358() {
    // The result of GetDayTime and GetWeekTime is treated as seconds and turned into milliseconds
    // here.
    Arm(Milliseconds(Talvik::Date::GetDayTime(23, 58, 0)), &PublicTimer::OnDay2358);
}

void PublicTimer::ArmDay0600() {
    Arm(Milliseconds(Talvik::Date::GetDayTime(6, 0, 0)), &PublicTimer::OnDay0600);
}

void PublicTimer::ArmHour(uint64_t delay) {
    Arm(delay, &PublicTimer::OnHour);
}

void PublicTimer::ArmWeek() {
    Arm(Milliseconds(Talvik::Date::GetWeekTime(1, 0, 0, 0)), &PublicTimer::OnWeek);
}

void PublicTimer::Arm(uint64_t delay, void (PublicTimer::*callback)(uint64_t, Talvik::Data&)) {
    // The id AddTimer returns stays here until the callback given that id erases it, or until the
    // destructor deletes it.
    pending_.insert(timers_->AddTimer(delay, this, callback));
}
