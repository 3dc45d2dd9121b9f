/*
 * Keeps four views of the players in memory: by id, in the order added (the list that owns them),
 * by client key while logged in, and by zone under BaseInfo's quhao. AddPlayer fills the views.
 * SetSocketPlayer and OnClientLeave bind and unbind keys. HeQu moves the zone view, then the
 * stored rows, then the managers' per-zone state. Client messages and pushes find players only
 * through the client-key map.
 */
#include "game/core/player/player_manager.h"

#include "framework/foundation/singleton.h"
#include "game/core/gate/game_gate_manager.h"
#include "game/core/peers/db_interface.h"
#include "game/core/registry/m_logic_manager.h"
#include "game/core/registry/s_logic_manager.h"
#include "game/modules/player/base_info.h"

PlayerManager::~PlayerManager() {
    // Each player is in the list exactly once, even when a later one took its id.
    for (Player* player : allPlayers_)
        delete player;
}

Player* PlayerManager::GetPlayer(int64_t playerid) const {
    auto it = players_.find(playerid);
    return it == players_.end() ? nullptr : it->second;
}

Player* PlayerManager::GetSocketPlayer(unsigned socketid) const {
    auto it = socketPlayers_.find(socketid);
    return it == socketPlayers_.end() ? nullptr : it->second;
}

void PlayerManager::AddPlayer(Player* player) {
    // A same-id entry replaced here leaves the earlier player only in allPlayers_, which is why
    // the destructor walks that list.
    players_[player->GetPlayerID()] = player;
    allPlayers_.push_back(player);
    if (player->GetSocketID() != 0)
        socketPlayers_[player->GetSocketID()] = player;
    // Only a game without base information (a test's) has players outside the zone map.
    if (const BaseInfo* info = player->GetLogic<BaseInfo>())
        zonePlayers_[info->GetQuhao()][player->GetPlayerID()] = player;
}

void PlayerManager::SetSocketPlayer(unsigned socketid, Player* player) {
    socketPlayers_[socketid] = player;
}

void PlayerManager::OnClientMsg(unsigned socketid, int fid, int protocol, Talvik::Data& d) {
    Player* player = GetSocketPlayer(socketid);
    if (player == nullptr) {
        // A key with no player bound goes to the socket logics instead.
        Talvik::SSingleton<SLogicManager>::Instance()->OnMessage(socketid, fid, protocol, d);
        return;
    }
    player->OnMessage(fid, protocol, d);
}

void PlayerManager::OnClientLeave(unsigned socketid) {
    auto it = socketPlayers_.find(socketid);
    if (it == socketPlayers_.end())
        return;
    Player* player = it->second;
    // Erased before the hooks run, so the socket logics and SetState(0) already see the key
    // unbound.
    socketPlayers_.erase(it);
    Talvik::SSingleton<SLogicManager>::Instance()->OnClientLeave(socketid);
    player->SetState(0);
}

void PlayerManager::HeQu(int from, int to) {
    auto found = zonePlayers_.find(from);
    if (found != zonePlayers_.end()) {
        // A copy first: from and to may be one zone.
        const IdMap moved = found->second;
        zonePlayers_.erase(found);
        IdMap& joined = zonePlayers_[to];
        // When from equals to, the copy goes back into the same zone unchanged and each quhao is
        // set again to the same value.
        for (const auto& [playerid, player] : moved) {
            joined[playerid] = player;
            if (BaseInfo* info = player->GetLogic<BaseInfo>())
                info->SetQuhao(to);
        }
    }
    // Runs even when no player of from is in memory, since the stored rows of players never loaded
    // must move too.
    Talvik::SSingleton<DBInterface>::Instance()->Exec("update Player set quhao=%d where quhao=%d",
                                                      to, from);
    Talvik::SSingleton<MLogicManager>::Instance()->HeQu(from, to);
}

void PlayerManager::Broadcast(int fid, int protocol, Talvik::Data* d) {
    GameGateManager* gates = Talvik::SSingleton<GameGateManager>::Instance();
    for (const auto& [socketid, player] : socketPlayers_) {
        gates->SendToClient(socketid, fid, protocol, d);
    }
}

void PlayerManager::BroadcastQu(int quhao, int fid, int protocol, Talvik::Data* d) {
    GameGateManager* gates = Talvik::SSingleton<GameGateManager>::Instance();
    // Only the online players are walked; each one's zone is its base information's.
    for (const auto& [socketid, player] : socketPlayers_) {
        const BaseInfo* base = player->GetLogic<BaseInfo>();
        // A player without base information is never sent a zone push.
        if (base != nullptr && base->GetQuhao() == quhao) {
            gates->SendToClient(socketid, fid, protocol, d);
        }
    }
}
