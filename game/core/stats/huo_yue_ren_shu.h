#pragma once
// The daily active-player statistics (the SSingleton<HuoYueRenShu>): the login files
// every player who logs in under its zone, once however often it comes back, and the
// 23:58 timer writes one Log_HuoYueRenShu row per zone and starts the next day.
// Main thread only; no lock.

#include <cstdint>
#include <map>
#include <set>

class DBInterface;

class HuoYueRenShu {
  public:
    // On the process's DBInterface singleton.
    HuoYueRenShu();
    // On the caller's (tests).
    explicit HuoYueRenShu(DBInterface* db);
    HuoYueRenShu(const HuoYueRenShu&) = delete;
    HuoYueRenShu& operator=(const HuoYueRenShu&) = delete;

    // A successful login of the player in zone quhao.
    void Add(int quhao, int64_t playerid);
    // One row per zone, ascending, with its number of distinct players; then empty.
    void Save();

    const std::map<int, std::set<int64_t>>& Zones() const { return zones_; }

  private:
    DBInterface* db_;
    std::map<int, std::set<int64_t>> zones_;
};
