/*
 * Supplies the base behaviour of the logic tree: empty default hooks that modules override, the
 * class-id counter and Logic's own id, the keyed-write key format, load-failure reporting, and the
 * send helpers. Every send goes through the GameGateManager singleton with the sender's own module
 * number as fid, so a client reply is addressed by the logic that sends it; the helpers differ
 * only in how they pick and filter the destination keys.
 */
#include "game/core/logic/logic.h"

#include <cinttypes>
#include <cstdio>

#include "framework/foundation/print_sys.h"
#include "framework/foundation/singleton.h"
#include "game/core/gate/game_gate_manager.h"
#include "game/core/player/player.h"
#include "game/core/player/player_manager.h"

// A function-local static: it is created once, on the first call, even if threads race to reach
// it.
ClassIdCounter* ClassIdCounter::Instance() {
    // Never destroyed before a class id is asked for: it has no destructor to run.
    static ClassIdCounter counter;
    return &counter;
}

int Logic::StaticClassId() {
    // Logic takes its id from the same counter on its first call, so its number depends on which
    // class asks first.
    static const int id = ClassIdCounter::Instance()->Next();
    return id;
}

namespace {

GameGateManager* Gates() {
    return Talvik::SSingleton<GameGateManager>::Instance();
}

}  // namespace

std::string MakeLogicKey(int logic, int64_t playerid, int n) {
    char buffer[100];
    // Example: logic 5, player 1234001 and n 7 give "5_1234001_7"; the widest values fit well
    // inside 100 bytes.
    std::snprintf(buffer, sizeof(buffer), "%d_%" PRId64 "_%d", logic, playerid, n);
    return buffer;
}

void PlayerLogic::DBRead(Talvik::Data& /*d*/) {}

void PlayerLogic::AfterDBRead() {}

void PlayerLogic::FailLoad(const char* table, int64_t row, const char* column) {
    Talvik::Printer()->Print("玩家数据无法读取,playerid=%" PRId64 ",table=%s,row=%" PRId64
                             ",column=%s",
                             GetPlayerID(), table, row, column);
    // LoadManager::OnLoad reads this mark after DBRead and then keeps no player.
    owner_->MarkLoadFailed();
}

std::string PlayerLogic::MakeKey(int n) const {
    return MakeLogicKey(GetLogicId(), GetPlayerID(), n);
}

void PlayerLogic::OnMessage(int /*protocol*/, Talvik::Data& /*d*/) {}

Talvik::Data PlayerLogic::GetData() {
    return Talvik::Data();
}

void PlayerLogic::OnOnline() {}

void PlayerLogic::OnOffline() {}

void PlayerLogic::GuanFu() {}

int64_t PlayerLogic::GetPlayerID() const {
    return owner_->GetPlayerID();
}

void TableLogic::DBReadEmpty() {}

void ManagerLogic::DBRead() {}

std::set<int64_t> ManagerLogic::GetPreloadPlayers() {
    return {};
}

void ManagerLogic::OnMessage(Player* /*player*/, int /*protocol*/, Talvik::Data& /*d*/) {}

Talvik::Data ManagerLogic::GetData(Player* /*player*/) {
    return Talvik::Data();
}

void ManagerLogic::OnOnline(Player* /*player*/) {}

void ManagerLogic::OnOffline(Player* /*player*/) {}

void ManagerLogic::OnStart() {}

void ManagerLogic::GuanFu() {}

void ManagerLogic::HeQu(int /*from*/, int /*to*/) {}

std::string ManagerLogic::MakeKey(int64_t playerid, int n) const {
    return MakeLogicKey(GetLogicId(), playerid, n);
}

void SocketLogic::DBRead() {}

void SocketLogic::OnMessage(unsigned /*socketid*/, int /*protocol*/, Talvik::Data& /*d*/) {}

void SocketLogic::OnClientLeave(unsigned /*socketid*/) {}

void PlayerLogic::SendToClient(int protocol, Talvik::Data& d) {
    const unsigned socketid = owner_->GetSocketID();
    // Key 0 means the owner has no connection, so the message is dropped.
    if (socketid != 0) {
        Gates()->SendToClient(socketid, GetLogicId(), protocol, &d);
    }
}

void ManagerLogic::SendToClient(Player* player, int protocol, Talvik::Data& d) {
    if (player->IsOnline()) {
        Gates()->SendToClient(player->GetSocketID(), GetLogicId(), protocol, &d);
    }
}

void ManagerLogic::SendToPlayer(int64_t playerid, int protocol, Talvik::Data& d) {
    if (Player* player = Talvik::SSingleton<PlayerManager>::Instance()->GetPlayer(playerid)) {
        SendToClient(player, protocol, d);
    }
}

void ManagerLogic::SendToAll(int protocol, Talvik::Data& d) {
    // Goes over the player manager's socket-to-player map, so only players bound to a connection
    // are reached, with no further check.
    for (const auto& [socketid, player] :
         Talvik::SSingleton<PlayerManager>::Instance()->GetSocketPlayers()) {
        Gates()->SendToClient(socketid, GetLogicId(), protocol, &d);
    }
}

void ManagerLogic::SendToSet(const std::set<Player*>& players, int protocol, Talvik::Data& d) {
    for (Player* player : players) {
        // Players without a connection (key 0) are passed over.
        if (player->GetSocketID() != 0) {
            Gates()->SendToClient(player->GetSocketID(), GetLogicId(), protocol, &d);
        }
    }
}

void ManagerLogic::SendToList(const std::vector<Player*>& players, int protocol, Talvik::Data& d) {
    for (Player* player : players) {
        if (player->GetSocketID() != 0) {
            Gates()->SendToClient(player->GetSocketID(), GetLogicId(), protocol, &d);
        }
    }
}

void SocketLogic::SendToClient(unsigned socketid, int protocol, Talvik::Data& d) {
    // There is no player check here, because the key may belong to a connection that has no player
    // yet.
    Gates()->SendToClient(socketid, GetLogicId(), protocol, &d);
}
