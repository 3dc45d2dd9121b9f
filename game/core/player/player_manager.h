#pragma once
// Every player loaded since start-up (the SSingleton<PlayerManager>): found by id and,
// while logged in, by client key. Routes each client message to the socket logics when no
// player is bound to its key, else to that player.
// Main thread only; no lock. The manager owns the players; none is removed while the
// program runs.

#include <cstdint>
#include <map>
#include <vector>

#include "framework/foundation/data.h"
#include "game/core/player/player.h"

class PlayerManager {
  public:
    using IdMap = std::map<int64_t, Player*>;
    using SocketMap = std::map<unsigned, Player*>;
    using ZoneMap = std::map<int, IdMap>;

    PlayerManager() = default;
    // Deletes the players at exit.
    ~PlayerManager();
    PlayerManager(const PlayerManager&) = delete;
    PlayerManager& operator=(const PlayerManager&) = delete;

    // The player with that id, or null.
    Player* GetPlayer(int64_t playerid) const;
    // The player bound to that client key, or null.
    Player* GetSocketPlayer(unsigned socketid) const;
    // Takes the player: into the id map (replacing an entry of the same id), the list of
    // all players, the client-key map when it has a key, and the zone map under its base
    // information's quhao. Its modules have read its data first. Requires: the player was
    // not added before.
    void AddPlayer(Player* player);
    // Binds a client key to a loaded player (the login, after Player::SetSocketID).
    void SetSocketPlayer(unsigned socketid, Player* player);

    // Every client message. A message nobody handles is dropped without a trace.
    void OnClientMsg(unsigned socketid, int fid, int protocol, Talvik::Data& d);
    // A client left: when a player is bound to the key, unbind it, tell the socket logics
    // and take the player offline; otherwise nothing happens.
    void OnClientLeave(unsigned socketid);
    // The number of logged-in players.
    int GetOnlineNum() const { return static_cast<int>(socketPlayers_.size()); }

    // Every player in memory, ascending id.
    const IdMap& GetPlayers() const { return players_; }
    // The logged-in players, ascending client key.
    const SocketMap& GetSocketPlayers() const { return socketPlayers_; }
    // Every player in the order added.
    const std::vector<Player*>& GetAllPlayers() const { return allPlayers_; }
    // The players in memory by zone, as added and moved by merges.
    const ZoneMap& GetZonePlayers() const { return zonePlayers_; }

    // Zone from was merged into zone to: the players in memory filed under from move to
    // to and take it as their quhao; then the stored rows of every player of from move
    // (in memory or not), then the managers move what they keep per zone.
    void HeQu(int from, int to);

    // A push to every logged-in player, ascending client key; d may be null.
    void Broadcast(int fid, int protocol, Talvik::Data* d);
    // The same, to the logged-in players whose current zone is quhao.
    void BroadcastQu(int quhao, int fid, int protocol, Talvik::Data* d);

  private:
    IdMap players_;
    std::vector<Player*> allPlayers_;
    SocketMap socketPlayers_;
    ZoneMap zonePlayers_;
};
