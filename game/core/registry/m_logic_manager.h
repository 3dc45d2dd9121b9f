#pragma once
// The server-wide managers by module number (the SSingleton<MLogicManager>): registered
// from the installed lists when first used, not owned (each manager is a singleton), and
// every loop runs in ascending number order.
// Main thread only; no lock.

#include <cstdint>
#include <map>
#include <set>

#include "framework/foundation/data.h"
#include "framework/foundation/singleton.h"
#include "game/core/logic/logic.h"

class MLogicManager {
  public:
    using Map = std::map<int, ManagerLogic*>;

    // Registers the managers of the installed lists (LogicLists).
    MLogicManager();
    MLogicManager(const MLogicManager&) = delete;
    MLogicManager& operator=(const MLogicManager&) = delete;

    // T's singleton under its number.
    template <class T>
    void Register() {
        Register(Talvik::SSingleton<T>::Instance());
    }
    // The manager under its number; a number already held raises the assertion.
    void Register(ManagerLogic* logic);

    // Start-up, over the direct database connection.
    void DBRead();
    // The union of what every manager wants preloaded.
    std::set<int64_t> GetPreloadPlayers();
    // Each manager's data for the player that is not nil, under its number.
    void GetData(Player* player, Talvik::Data& out);
    // The manager numbered fid takes the message; false when there is none.
    bool OnMessage(Player* player, int fid, int protocol, Talvik::Data& d);
    void OnOnline(Player* player);
    void OnOffline(Player* player);
    void OnStart();
    void GuanFu();
    void HeQu(int from, int to);

    const Map& GetMap() const { return logics_; }
    // Empties the registry and registers the installed lists again, so each test starts
    // from its own logics.
    void ReRegisterForTest();

  private:
    void RegisterInstalled();

    Map logics_;
};
