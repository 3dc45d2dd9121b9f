#pragma once
// The socket logics by module number (the SSingleton<SLogicManager>): they serve client
// connections that have no logged-in player (the login). Registered from the installed
// lists when first used; not owned (each is a singleton).
// Main thread only; no lock.

#include <map>

#include "framework/foundation/data.h"
#include "framework/foundation/singleton.h"
#include "game/core/logic/logic.h"

class SLogicManager {
  public:
    using Map = std::map<int, SocketLogic*>;

    // Registers the socket logics of the installed lists (LogicLists).
    SLogicManager();
    SLogicManager(const SLogicManager&) = delete;
    SLogicManager& operator=(const SLogicManager&) = delete;

    // T's singleton under its number.
    template <class T>
    void Register() {
        Register(Talvik::SSingleton<T>::Instance());
    }
    // The logic under its number; a number already held raises the assertion.
    void Register(SocketLogic* logic);

    // Start-up, over the direct database connection.
    void DBRead();
    // The socket logic numbered fid takes the message; false when there is none.
    bool OnMessage(unsigned socketid, int fid, int protocol, Talvik::Data& d);
    // Every socket logic learns that a logged-in player's connection ended.
    void OnClientLeave(unsigned socketid);

    const Map& GetMap() const { return logics_; }
    // Empties the registry and registers the installed lists again, so each test starts
    // from its own logics.
    void ReRegisterForTest();

  private:
    void RegisterInstalled();

    Map logics_;
};
