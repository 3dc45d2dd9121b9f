#include "game/core/load/load_manager.h"

#include <cinttypes>
#include <iterator>
#include <memory>
#include <utility>

#include "framework/foundation/print_sys.h"
#include "game/core/peers/db_interface.h"
#include "game/core/player/player.h"
#include "game/core/registry/select_player.h"

namespace {

// What a load answer says about the player.
enum class Outcome { kFound, kNotFound, kError };

// Only code 0 with the player's row is a player, only code 1 says that none exists;
// anything else (another code, none, a found player without its row) is a failure of the
// peer, on which nobody may conclude that the player is missing.
Outcome Judge(Talvik::Data& reply, int64_t playerid) {
    Talvik::PrintSys* out = Talvik::Printer();
    if (!reply.HaveKey("code") || !reply["code"].IsNumber()) {
        out->Print("LoadManager::OnLoad 玩家%" PRId64 "的加载回复没有code,不创建玩家", playerid);
        return Outcome::kError;
    }
    const int64_t code = reply["code"].ToNumber();
    if (code == 1) {
        return Outcome::kNotFound;
    }
    if (code != 0) {
        out->Print("LoadManager::OnLoad 玩家%" PRId64 "加载出错,code=%" PRId64 ",不创建玩家",
                   playerid, code);
        return Outcome::kError;
    }
    if (!reply.HaveKey("player") || !reply["player"].IsTable()) {
        out->Print("LoadManager::OnLoad 玩家%" PRId64 "的加载回复没有player,不创建玩家", playerid);
        return Outcome::kError;
    }
    return Outcome::kFound;
}

// The client key a waiting callback answers ("socketid" of its data), if any.
bool ClientOf(const SLoadBind& bind, unsigned int* key) {
    const Talvik::Data& data = bind.GetData();
    if (!data.HaveKey("socketid")) {
        return false;
    }
    *key = Talvik::Data(data)["socketid"].ToUInt();
    return true;
}

bool SendToLogicDb(const Talvik::Data& request) {
    return Talvik::SSingleton<DBInterface>::Instance()->SendRequest(DBInterface::QZ_DB_LOAD_PLAYER,
                                                                    request);
}

}  // namespace

LoadManager::LoadManager() : sender_(SendToLogicDb) {}

void LoadManager::SetSenderForTest(Sender sender) {
    sender_ = sender ? std::move(sender) : Sender(SendToLogicDb);
}

void LoadManager::Wait(int64_t playerid, std::unique_ptr<SLoadBind> bind) {
    auto it = waiting_.find(playerid);
    if (it != waiting_.end()) {
        // One request per player: its answer serves every waiter.
        it->second.push_back(std::move(bind));
        return;
    }
    waiting_[playerid].push_back(std::move(bind));
    Send(playerid);
}

void LoadManager::Send(int64_t playerid) {
    Talvik::Data request;
    request["playerid"] = playerid;
    request["table"] = Talvik::SSingleton<SelectPlayer>::Instance()->GetTables();
    // A request that cannot leave now (the link down, statements waiting before it) stays
    // outstanding and goes again with ResendAll once the link has caught up.
    sender_(request);
}

void LoadManager::ResendAll() {
    for (const auto& [playerid, waiters] : waiting_) {
        Send(playerid);
    }
}

void LoadManager::ForgetGate(int gateIndex) {
    Forget([gateIndex](unsigned int key) { return static_cast<int>(key >> 24) == gateIndex; });
}

void LoadManager::ForgetClient(unsigned int socketid) {
    Forget([socketid](unsigned int key) { return key == socketid; });
}

void LoadManager::Forget(const std::function<bool(unsigned int key)>& gone) {
    for (auto it = waiting_.begin(); it != waiting_.end();) {
        Waiters& waiters = it->second;
        std::erase_if(waiters, [&gone](const std::unique_ptr<SLoadBind>& bind) {
            unsigned int key = 0;
            return ClientOf(*bind, &key) && gone(key);
        });
        // The request stays with the peer; its answer, if any, still builds the player.
        it = waiters.empty() ? waiting_.erase(it) : std::next(it);
    }
}

void LoadManager::OnLoad(Talvik::Data& reply) {
    if (!reply.HaveKey("playerid") || !reply["playerid"].IsNumber()) {
        Talvik::Printer()->Print("LoadManager::OnLoad 加载回复没有playerid,已忽略");
        return;
    }
    const int64_t playerid = reply["playerid"].ToNumber();
    Outcome outcome = Judge(reply, playerid);
    PlayerManager* players = Talvik::SSingleton<PlayerManager>::Instance();
    Player* player = players->GetPlayer(playerid);
    // A player in memory is never built again: a repeated or stray answer (a request
    // sent twice around a dropped link) changes nothing.
    if (player == nullptr && outcome == Outcome::kFound) {
        auto built = std::make_unique<Player>(playerid);
        built->DBRead(reply);
        if (built->LoadFailed()) {
            // A stored value did not read back (its module printed which): a player kept
            // with it read as nothing would save that over the row, and a login that
            // made a new one would shadow the stored player. Nobody gets one.
            Talvik::Printer()->Print("LoadManager::OnLoad 玩家%" PRId64 "的数据无法读取,不创建玩家",
                                     playerid);
            outcome = Outcome::kError;
        } else {
            player = built.release();
            players->AddPlayer(player);
        }
    }
    auto it = waiting_.find(playerid);
    if (it == waiting_.end()) {
        return;
    }
    Waiters waiters = std::move(it->second);
    waiting_.erase(it);
    for (std::unique_ptr<SLoadBind>& bind : waiters) {
        if (player == nullptr && outcome == Outcome::kError) {
            bind->OnLoadError();
        } else {
            bind->Call(player);
        }
        bind.reset();
        // A waiter may have created the player (a first login): the ones after it get it.
        if (player == nullptr) {
            player = players->GetPlayer(playerid);
        }
    }
}
