#pragma once
// Every computer opponent, built from the XML tables at start-up and again at "reload":
// those of VirtualPlayer.xml by id (the only ones searched by id and level), the opponent
// of each Battle.xml entry by its tempid and that of each adventure stage by chapter and
// stage. Pointers handed out stay valid until the next Load or Clear, so a caller looks its
// opponent up for each request. Main thread only; no lock.

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "game/battle/virtual_player.h"

class VirtualPlayerManager {
  public:
    VirtualPlayerManager() = default;
    VirtualPlayerManager(const VirtualPlayerManager&) = delete;
    VirtualPlayerManager& operator=(const VirtualPlayerManager&) = delete;

    // Builds every opponent anew from the loaded tables and then replaces the old ones, so
    // the old stay when building throws. An entry or stage without a "Player" element is
    // skipped after printing it; false when any was.
    bool Load();
    void Clear();

    VirtualPlayer* GetPlayer(int64_t playerid) const;
    VirtualPlayer* GetBattlePlayer(int tempid) const;
    VirtualPlayer* GetAdventurePlayer(int chapter, int stage) const;
    // Ids of VirtualPlayer.xml's opponents whose level lies in [minlevel, maxlevel]: count
    // of them drawn at random without repeats, in the order drawn, or all of them in
    // ascending order when count reaches their number; none for a negative count.
    void GetRandomPlayers(std::vector<int64_t>& out, int minlevel, int maxlevel, int count) const;

  private:
    using Players = std::map<int64_t, std::unique_ptr<VirtualPlayer>>;
    using BattlePlayers = std::map<int, std::unique_ptr<VirtualPlayer>>;
    using AdventurePlayers = std::map<int, std::map<int, std::unique_ptr<VirtualPlayer>>>;

    Players players_;
    BattlePlayers battleplayers_;
    AdventurePlayers adventureplayers_;
};
