#pragma once
// The server-wide wall-clock timers (the SSingleton<PublicTimer>, made at start-up): daily
// at 23:58:00 (the active-player rows), daily at 06:00:00, every full hour (the hourly
// registration rows) and weekly on Monday at 00:00:00. Each is a one-shot timer that arms
// its successor when it fires, so each always has exactly one pending firing.
// Main thread only; no lock.

#include <cstdint>
#include <set>

#include "framework/foundation/data.h"

namespace Talvik {
class STimer;
}
class EveryHourLog;
class HuoYueRenShu;

class PublicTimer {
  public:
    // The hourly timer, once aligned to the clock, runs by this fixed step.
    static constexpr uint64_t kHourMilliseconds = 3600000;

    // Arms the four timers on the process's timer table, for the process's collectors.
    PublicTimer();
    // On the caller's (tests).
    PublicTimer(Talvik::STimer* timers, EveryHourLog* everyHour, HuoYueRenShu* huoYue);
    // Disarms every pending timer.
    ~PublicTimer();
    PublicTimer(const PublicTimer&) = delete;
    PublicTimer& operator=(const PublicTimer&) = delete;

    void OnDay2358(uint64_t id, Talvik::Data& data);
    void OnDay0600(uint64_t id, Talvik::Data& data);
    void OnHour(uint64_t id, Talvik::Data& data);
    void OnWeek(uint64_t id, Talvik::Data& data);

    // The armed timers not yet seen firing.
    const std::set<uint64_t>& Pending() const { return pending_; }

  private:
    void ArmDay2358();
    void ArmDay0600();
    void ArmHour(uint64_t delay);
    void ArmWeek();
    void Arm(uint64_t delay, void (PublicTimer::*callback)(uint64_t, Talvik::Data&));

    Talvik::STimer* timers_;
    EveryHourLog* everyHour_;
    HuoYueRenShu* huoYue_;
    std::set<uint64_t> pending_;
};
