#pragma once
// The logic tree: every game feature a client can address derives from Logic.
// - PlayerLogic: one object per player and feature, owned by the player's PLogicManager.
// - TableLogic: a PlayerLogic whose state is a list of rows of its own SQL table.
// - ManagerLogic: one object for the server (a singleton), held by MLogicManager.
// - SocketLogic: one object for the server serving connections with no player yet (the
//   login), held by SLogicManager.
// Main thread only; no locks.

#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "framework/foundation/data.h"
#include "game/core/logic/class_id.h"
#include "game/core/logic/em_logic.h"

class Player;

class Logic {
  public:
    static int StaticClassId();
    virtual int ClassId() const { return StaticClassId(); }
    virtual bool IsKindOf(int id) const { return id == StaticClassId(); }
    virtual ~Logic() = default;
    // The logic's emLogic value.
    virtual int GetLogicId() const = 0;
    // The class name as text; nothing reads it.
    virtual std::string GetName() const = 0;
};

// Null when p is null or is not a T (or a class derived from T); p as a T otherwise. T
// must carry a class id of its own (LOGIC_CLASS_ID).
template <class T>
T* LogicCast(Logic* p) {
    if (p == nullptr || !p->IsKindOf(T::StaticClassId()))
        return nullptr;
    return static_cast<T*>(p);
}

template <class T>
const T* LogicCast(const Logic* p) {
    if (p == nullptr || !p->IsKindOf(T::StaticClassId()))
        return nullptr;
    return static_cast<const T*>(p);
}

class PlayerLogic : public Logic {
  public:
    explicit PlayerLogic(Player* owner) : owner_(owner) {}
    LOGIC_CLASS_ID(PlayerLogic, Logic)

    // Reads the module's state from the loaded player data: the Player row for a plain
    // module, the list of its own rows for a table logic.
    virtual void DBRead(Talvik::Data& d);
    // Every module of the player has read its part back: the load has succeeded. What a
    // load changes in the stored state (the mailbox's trim) is done here, so that a load
    // that fails in any module leaves the stored rows as they are.
    virtual void AfterDBRead();
    // The key of one pending keyed write: "<emLogic>_<playerid>_<n>". n is 0 for the
    // module's columns of the Player row, the row id for a table logic's row.
    virtual std::string MakeKey(int n) const;
    // A client message addressed to this module.
    virtual void OnMessage(int protocol, Talvik::Data& d);
    // The module's state for the client; nil leaves the module out of the information.
    virtual Talvik::Data GetData();
    virtual void OnOnline();
    virtual void OnOffline();
    // The server shuts down: the last save.
    virtual void GuanFu();

    Player* GetPlayer() const { return owner_; }
    int64_t GetPlayerID() const;
    // A sibling module of the same player, or null. Defined in player.h, which modules
    // include to use it.
    template <class T>
    T* GetLogic() const;

    // The module's only way to its own client: to the owner's key, fid = this module's
    // number; nothing when the owner has no connection.
    void SendToClient(int protocol, Talvik::Data& d);

  protected:
    // From DBRead: a stored value does not read back. Prints the line naming the player,
    // the table, the row (the player id for the Player row, the row's id for a table
    // logic) and the column, and marks the owner's load as failed, so that the player is
    // never kept and nothing is written over what is stored.
    void FailLoad(const char* table, int64_t row, const char* column);

  private:
    Player* const owner_;
};

class TableLogic : public PlayerLogic {
  public:
    explicit TableLogic(Player* owner) : PlayerLogic(owner) {}
    LOGIC_CLASS_ID(TableLogic, PlayerLogic)

    // Called instead of DBRead when the loaded data holds no rows of this table, and for
    // every table logic of a newly created player.
    virtual void DBReadEmpty();
};

// Managers and the socket logics carry no class id of their own: they are reached
// through their singletons, never looked up by class.
class ManagerLogic : public Logic {
  public:
    // Loads the manager's own table at start-up, over the direct database connection.
    virtual void DBRead();
    // Players the manager needs in memory from start-up.
    virtual std::set<int64_t> GetPreloadPlayers();
    virtual void OnMessage(Player* player, int protocol, Talvik::Data& d);
    // The manager's state for that player; nil leaves it out of the information.
    virtual Talvik::Data GetData(Player* player);
    virtual void OnOnline(Player* player);
    virtual void OnOffline(Player* player);
    // The last step of start-up.
    virtual void OnStart();
    virtual void GuanFu();
    // Zone from was merged into zone to.
    virtual void HeQu(int from, int to);
    // As PlayerLogic::MakeKey, for the given player.
    virtual std::string MakeKey(int64_t playerid, int n) const;

    // Each sends with fid = this manager's number. To the player when online.
    void SendToClient(Player* player, int protocol, Talvik::Data& d);
    // To the player with that id when it is in memory and online.
    void SendToPlayer(int64_t playerid, int protocol, Talvik::Data& d);
    // To every logged-in player, ascending client key.
    void SendToAll(int protocol, Talvik::Data& d);
    // To each listed player that has a connection, in the container's order.
    void SendToSet(const std::set<Player*>& players, int protocol, Talvik::Data& d);
    void SendToList(const std::vector<Player*>& players, int protocol, Talvik::Data& d);
};

class SocketLogic : public Logic {
  public:
    // Start-up hook.
    virtual void DBRead();
    // A client message from a connection that has no player.
    virtual void OnMessage(unsigned socketid, int protocol, Talvik::Data& d);
    // A logged-in player's connection ended.
    virtual void OnClientLeave(unsigned socketid);

    // To that connection, fid = this logic's number.
    void SendToClient(unsigned socketid, int protocol, Talvik::Data& d);
};

// "<logic>_<playerid>_<n>", as both MakeKey operations write it.
std::string MakeLogicKey(int logic, int64_t playerid, int n);
