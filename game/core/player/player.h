#pragma once
// One player in memory: its id, the client key of its connection while logged in, its
// online state, and its modules (owned through its PLogicManager). Players are made by
// the preload, a load reply or a first login and stay in memory until the program ends.
// Main thread only; no lock.

#include <cstdint>
#include <memory>

#include "framework/foundation/data.h"
#include "game/core/registry/p_logic_manager.h"

class Player {
  public:
    // Offline, no client key, its modules made from the installed lists.
    explicit Player(int64_t playerid);
    ~Player();
    Player(const Player&) = delete;
    Player& operator=(const Player&) = delete;

    // Every module reads its part of the loaded player data; then, only when every part
    // read back, each module's AfterDBRead runs.
    void DBRead(Talvik::Data& data);
    // Some stored value did not read back during DBRead (printed by the module): the
    // player must not be kept.
    bool LoadFailed() const { return loadFailed_; }
    void MarkLoadFailed() { loadFailed_ = true; }
    // The server-wide manager numbered fid takes the message, else the player's own
    // module; false when neither exists.
    bool OnMessage(int fid, int protocol, Talvik::Data& d);
    // {"playerid", "function": the modules' data, then the managers'}: the login reply's
    // "info".
    Talvik::Data GetInfo();
    // Every module's shut-down save.
    void GuanFu();

    bool IsOnline() const { return state_ == 1; }
    int64_t GetPlayerID() const { return playerid_; }
    // The client key, 0 when there is none.
    unsigned GetSocketID() const { return socketid_; }
    void SetSocketID(unsigned socketid) { socketid_ = socketid; }
    int GetState() const { return state_; }
    // 0 offline, 1 online. A change runs the modules' hooks, then the managers', then the
    // player's own; setting the current state again does nothing. Leaving state 1 drops
    // the client key.
    void SetState(int state);
    // Hooks at the end of the state changes.
    void OnOnline();
    void OnOffline();

    // The player's module that is a T, or null.
    template <class T>
    T* GetLogic() const {
        return modules_->GetLogic<T>();
    }
    PLogicManager* GetPLogicManager() const { return modules_.get(); }

  private:
    int64_t playerid_;
    unsigned socketid_ = 0;
    int state_ = 0;
    bool loadFailed_ = false;
    std::unique_ptr<PLogicManager> modules_;
};

template <class T>
T* PlayerLogic::GetLogic() const {
    return GetPlayer()->GetLogic<T>();
}
