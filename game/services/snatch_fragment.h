#pragma once
// Fragment snatching (the SSingleton<SnatchFragment>, module 30): a player asks for a few
// opponents near or above its level (players in memory or computer opponents), then
// attacks one for a skill fragment, once with a full battle or many times by chance
// alone, each attempt costing "def_sf_at" action points. At shut-down a sample of the
// player ids in memory is stored per zone and level, so the next start-up preloads them.
// Registered only when "def_sf_enable" is 1 (SnatchingEnabled); otherwise fid 30 is
// dropped and its table is neither read nor written. Main thread only; no lock.

#include <cstdint>
#include <set>
#include <string>

#include "framework/foundation/data.h"
#include "game/core/logic/logic.h"

namespace Talvik {
class SConnection;
}

class SnatchFragment : public ManagerLogic {
  public:
    // Client message kinds (fid 30).
    enum : int {
        C_QZ_GET_SF_KIND = 0,
        QZ_C_GET_SF_KIND = 1,
        C_QZ_SF_KIND = 2,
        QZ_C_SF_KIND = 3,
        C_QZ_SF_NUM_KIND = 4,
        QZ_C_SF_NUM_KIND = 5,
    };
    // The answers' "code".
    static constexpr int kWon = 0;
    static constexpr int kNoFragment = 1;
    static constexpr int kTooFewPoints = 2;

    // The most attempts one request of kind 4 may ask for; more is refused like a num of
    // 0, before anything is spent. The answer's "result" holds one pair per attempt, a
    // number key and 0 or 1: 4 bytes up to key 2047, 5 beyond. The binary form writes at
    // most 8,191 pairs in one table, and that, not the frame's 1,048,576 bytes (these
    // attempts take under 40 KB of it), is what a longer answer would break: the gate
    // would drop it after the points were spent. 8,000 leaves a margin below it, and
    // keeps the main thread's loop of draws short whatever points a GM gives.
    static constexpr int kMaxAttempts = 8000;

    LOGIC_CLASS_ID(SnatchFragment, Logic)

    int GetLogicId() const override { return emLogic_SnatchFragment; }
    std::string GetName() const override { return "SnatchFragment"; }

    // "def_sf_enable" is 1 in the process's settings; a missing or other value is off.
    static bool SnatchingEnabled();

    // Start-up, over the direct database connection (SSingleton<SConnection>).
    void DBRead() override;
    // Every row's ids join the preload; the zone column is not read. A database failure
    // throws "DB Error".
    void DBRead(Talvik::SConnection* connection);
    // The stored ids, handed over once: the set is empty afterwards.
    std::set<int64_t> GetPreloadPlayers() override;
    void OnMessage(Player* player, int protocol, Talvik::Data& d) override;
    // The table rewritten from the players in memory: per zone, the lowest
    // "def_sf_saveplayer_num" ids of each level, ascending level.
    void GuanFu() override;

    // Up to 5 opponent ids: at most 2 above the player's level by 6 or more, then the
    // lowest of those within 5 levels.
    void C_QZ_GET_SF(Player* player, Talvik::Data& d);
    // One battle against "playerid" for "fragment"; the report, then the code.
    void C_QZ_SF(Player* player, Talvik::Data& d);
    // "num" attempts by chance alone; the code and each attempt's result.
    void C_QZ_SF_NUM(Player* player, Talvik::Data& d);

    // The chance of one attempt in units of 1/10000 for a player of level mine against
    // an opponent of level theirs, from the "def_sf_ratio_" settings.
    static int Chance(int mine, int theirs);

  private:
    std::set<int64_t> preload_;
};
