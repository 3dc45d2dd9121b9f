#pragma once
// The zone table QuBiao in memory (the SSingleton<QubiaoManager>): read once at start-up
// over the direct database connection, then the truth; changed only by the operators'
// commands (add a zone, merge zones, set a display flag), each change sent to the logic
// database server as one statement and, for additions and flags, told to every gate.
// Main thread only; no lock.

#include <functional>
#include <map>
#include <set>
#include <string>

#include "framework/foundation/data.h"

class DBInterface;

namespace Talvik {
class SConnection;
}

// One zone. quhao is the zone's own number while it is a main zone, the number of the zone
// it was merged into afterwards.
struct stQu {
    std::string name;
    int xianshibiaozhi = 0;
    int quhao = 0;
};

class QubiaoManager {
  public:
    // Keyed by the zone's number as created (yuanshiquhao), ascending.
    using Map = std::map<int, stQu>;
    // The message to every gate: its type and its Data.
    using GateBroadcast = std::function<void(int type, Talvik::Data& data)>;

    // The gate messages of the zone table.
    enum : int { QZ_GG_ADD_QU = 5, QZ_GG_SET_XIANSHIBIAOZHI = 6 };
    // A player id is account x 1000 + zone: a zone outside these bounds would collide
    // with another account's players (0 also means "every zone" to notices).
    static constexpr int kMinQu = 1;
    static constexpr int kMaxQu = 999;
    static constexpr size_t kMaxNameBytes = 50;

    // On the process's DBInterface.
    QubiaoManager();
    // On the caller's (tests).
    explicit QubiaoManager(DBInterface* db);
    QubiaoManager(const QubiaoManager&) = delete;
    QubiaoManager& operator=(const QubiaoManager&) = delete;

    // Start-up, over the direct database connection (SSingleton<SConnection>): every row
    // of QuBiao joins the map, which is not cleared first; a row whose number is outside
    // the bounds is skipped with a print. A database failure throws "DB Error".
    void Load();
    void Load(Talvik::SConnection* connection);

    bool IsExist(int yuanshiquhao) const;
    // The zone exists and was not merged into another.
    bool IsMainQu(int quhao) const;
    // The record of a zone, or null.
    const stQu* GetQu(int yuanshiquhao) const;
    // Empty when there is no such zone.
    std::string GetName(int yuanshiquhao) const;
    // The distinct current numbers of all zones.
    std::set<int> GetAllQu() const;
    const Map& GetMap() const { return qus_; }

    // A changed flag is stored, saved and told to the gates; an absent zone or the same
    // flag does nothing.
    void SetXianShiBiaoZhi(int yuanshiquhao, int xianshibiaozhi);
    // 0 added; 1 a number outside the bounds, or a name empty, over 50 bytes, not GBK or
    // holding "; 2 the number is taken; 3 the name is taken.
    int AddQu(int quhao, const std::string& name, int xianshibiaozhi);
    // Zone from joins zone to, with every zone merged into from before. 0 merged; 1 a
    // zone does not exist; 2 a zone is not a main zone, or from is to.
    int HeQu(int from, int to);

    // Where the gate messages go; until it is set they go nowhere.
    void SetGateBroadcast(GateBroadcast broadcast) { broadcast_ = std::move(broadcast); }

  private:
    void Broadcast(int type, Talvik::Data& data);

    DBInterface* db_;
    GateBroadcast broadcast_;
    Map qus_;
};
