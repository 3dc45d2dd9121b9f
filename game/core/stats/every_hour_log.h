#pragma once
// The hourly registration statistics (the SSingleton<EveryHourLog>): the login counts
// every new player by zone, and the hourly timer writes one Log_EveryHour row per zone
// that had a new player, with that zone's online players, then starts the next hour.
// Main thread only; no lock.

#include <functional>
#include <map>

class DBInterface;
class Player;
class PlayerManager;

struct st_EveryHourLog {
    int regnum = 0;  // new players of the zone since the last save
};

class EveryHourLog {
  public:
    // Which zone an online player is counted in.
    using ZoneOf = std::function<int(const Player&)>;

    // On the process's DBInterface and PlayerManager singletons.
    EveryHourLog();
    // On the caller's (tests).
    EveryHourLog(DBInterface* db, PlayerManager* players);
    EveryHourLog(const EveryHourLog&) = delete;
    EveryHourLog& operator=(const EveryHourLog&) = delete;

    // One new player in zone quhao.
    void AddRegNum(int quhao);
    // One row per zone with a new player, ascending zone, then an empty map.
    void Save();

    // A player counts in its base information's quhao, its current zone; a test may
    // count otherwise.
    void SetZoneOf(ZoneOf zoneOf) { zoneOf_ = std::move(zoneOf); }

    const std::map<int, st_EveryHourLog>& Zones() const { return zones_; }

  private:
    DBInterface* db_;
    PlayerManager* players_;
    ZoneOf zoneOf_;
    std::map<int, st_EveryHourLog> zones_;
};
