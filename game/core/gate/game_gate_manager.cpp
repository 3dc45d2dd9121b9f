/*
 * Routes the gate links' events and client traffic between the network layer and the GameGate
 * objects, which live in an ordered map keyed by gate index. A link event arrives as a Client
 * pointer and is matched to its gate by a search over every gate. A reply to a client is routed by
 * the gate index in its key's high 8 bits. Gates are made from GameGate_E rows at construction and
 * again on Reload. Hooks are told each gate index that goes away. The zone table's broadcast seam
 * reaches the manager only through a weak token on self_.
 */
#include "game/core/gate/game_gate_manager.h"

#include <string>
#include <utility>
#include <vector>

#include "framework/foundation/print_sys.h"
#include "framework/foundation/singleton.h"
#include "framework/runtime/loaders/excel_manager.h"
#include "framework/runtime/loop/msg_sys.h"
#include "framework/runtime/loop/s_timer.h"
#include "framework/runtime/net/net_helper.h"
#include "game/config/game_gate_e.h"
#include "game/core/net_listener.h"
#include "game/core/zone/qubiao_manager.h"

namespace {

const GameGate_E::List& Rows() {
    return Talvik::SSingleton<GameGate_E>::Instance()->GetList();
}

}  // namespace

// Each lambda looks up the NetListener singleton at every call rather than holding a pointer to
// it.
GateContext GameGateManager::ProcessContext() {
    GateContext context;
    context.net = Talvik::SSingleton<Talvik::NetHelper>::Instance();
    context.queue = Talvik::SSingleton<Talvik::MsgSys>::Instance();
    context.timers = Talvik::SSingleton<Talvik::STimer>::Instance();
    context.zones = Talvik::SSingleton<QubiaoManager>::Instance();
    context.clientMsg = [](unsigned key, int fid, int protocol, Talvik::Data& d) {
        Talvik::SSingleton<NetListener>::Instance()->OnClientMsg(key, fid, protocol, d);
    };
    context.clientLeave = [](unsigned key) {
        Talvik::SSingleton<NetListener>::Instance()->OnClientLeave(key);
    };
    return context;
}

GameGateManager::GameGateManager() : GameGateManager(ProcessContext()) {}

// context_ is filled before any gate exists, because each gate keeps &context_. The manager can be
// neither copied nor moved, so that address stays valid.
GameGateManager::GameGateManager(GateContext context) : context_(std::move(context)) {
    if (context_.zones != nullptr) {
        // The zone table may outlive this manager or be destroyed before it at exit, so
        // the seam holds a token that dies with the manager instead of being unset.
        std::weak_ptr<GameGateManager*> token = self_;
        // The lambda captures only the weak token, never this: once self_ is reset, lock() fails
        // and a broadcast from the zone table is dropped.
        context_.zones->SetGateBroadcast([token](int type, Talvik::Data& data) {
            if (std::shared_ptr<GameGateManager*> self = token.lock()) {
                (*self)->Broadcast(type, data);
            }
        });
    }
    // gates_ is empty here, so the rows get indices 1, 2, 3, ... in list order.
    for (const st_GameGate_E& row : Rows()) {
        AddGate(row.ip, row.port);
    }
}

GameGateManager::~GameGateManager() {
    // The token dies before any gate is freed, so the seam stops reaching the manager first; the
    // gates are then freed while context_ and hooks_ still live.
    self_.reset();
    gates_.clear();
}

void GameGateManager::AddGate(const std::string& ip, int port) {
    // One past the largest index in use: gates {1, 3} give 4. If the largest is removed, its index
    // comes back: {1, 2}, remove 2, add gives 2 again.
    const int index = gates_.empty() ? 1 : gates_.rbegin()->first + 1;
    Talvik::PrintSys* out = Talvik::Printer();
    if (index > GameGate::kMaxIndex) {
        // A key carries the gate index in 8 bits: a larger one would name another
        // gate's clients.
        out->Print("GameGateManager 网关编号%d超过%d,%s:%d未连接", index, GameGate::kMaxIndex,
                   ip.c_str(), port);
        return;
    }
    if (port < 1 || port > 65535) {
        out->Print("GameGateManager 网关%s:%d的端口无效,未连接", ip.c_str(), port);
        return;
    }
    // The gate starts connecting in its constructor.
    gates_[index] = std::make_unique<GameGate>(index, ip, port, &context_);
}

GameGate* GameGateManager::GetGate(int index) const {
    auto it = gates_.find(index);
    return it == gates_.end() ? nullptr : it->second.get();
}

GameGate* GameGateManager::GateOf(Talvik::Client* client) const {
    for (const auto& [index, gate] : gates_) {
        if (gate->GetClient() == client) {
            return gate.get();
        }
    }
    return nullptr;
}

bool GameGateManager::IsGateClient(Talvik::Client* client) const {
    return GateOf(client) != nullptr;
}

void GameGateManager::OnConnect(Talvik::Client* client) {
    if (GameGate* gate = GateOf(client)) {
        gate->OnConnect();
    }
}

void GameGateManager::OnConnectFail(Talvik::Client* client) {
    if (GameGate* gate = GateOf(client)) {
        gate->OnConnectFail();
    }
}

void GameGateManager::OnClose(Talvik::Client* client) {
    if (GameGate* gate = GateOf(client)) {
        gate->OnClose();
        // The gate's clients have left in OnClose before the hooks hear of the index.
        GateGone(gate->GetIndex());
    }
}

void GameGateManager::OnRecv(int type, Talvik::Data& data, Talvik::Client* client) {
    if (GameGate* gate = GateOf(client)) {
        gate->OnRecv(type, data);
    }
}

void GameGateManager::SendToClient(unsigned key, int fid, int protocol, Talvik::Data* d) {
    if (sendSink_) {
        sendSink_(key, fid, protocol, d);
        return;
    }
    // The key's high 8 bits name the gate: key 0x02000005 goes to gate 2.
    GameGate* gate = GetGate(static_cast<int>(key >> 24));
    if (gate == nullptr) {
        Talvik::Printer()->Print("GameGateManager::SendToClient 错误1,协议号%d", protocol);
        return;
    }
    gate->SendToClient(key, fid, protocol, d);
}

void GameGateManager::Broadcast(int type, Talvik::Data& data) {
    for (const auto& [index, gate] : gates_) {
        // GameGate::Send does nothing on a link that is not up, so only connected gates get the
        // message.
        gate->Send(type, &data);
    }
}

bool GameGateManager::IsOnline(unsigned key) const {
    const GameGate* gate = GetGate(static_cast<int>(key >> 24));
    return gate != nullptr && gate->HaveKey(key);
}

void GameGateManager::Kill(unsigned key) {
    if (GameGate* gate = GetGate(static_cast<int>(key >> 24))) {
        gate->Kill(key);
    }
}

void GameGateManager::Reload() {
    if (!Talvik::SSingleton<Talvik::ExcelManager>::Instance()->ReLoadTable<GameGate_E>()) {
        return;  // printed; the old list and every link stay
    }
    const GameGate_E* table = Talvik::SSingleton<GameGate_E>::Instance();
    // Indices are gathered first because erasing from gates_ inside the range-for would invalidate
    // its iterator.
    std::vector<int> removed;
    for (const auto& [index, gate] : gates_) {
        st_GameGate_E row;
        row.ip = gate->GetIp();
        row.port = gate->GetPort();
        // The probe row carries only the gate's ip and port.
        if (!table->Have(row)) {
            removed.push_back(index);
        }
    }
    for (int index : removed) {
        // Clients leave while the gate still exists, then the gate is freed, then the hooks run.
        gates_[index]->ClearClient();
        gates_.erase(index);
        GateGone(index);
    }
    for (const st_GameGate_E& row : table->GetList()) {
        bool linked = false;
        for (const auto& [index, gate] : gates_) {
            linked = linked || (gate->GetIp() == row.ip && gate->GetPort() == row.port);
        }
        // A row matching an existing gate by ip and port gets no new one. A repeated row in the
        // list sees the gate made for its first copy, so it adds none.
        if (!linked) {
            AddGate(row.ip, row.port);
        }
    }
}

int GameGateManager::AddGateGoneHook(GateGoneHook hook) {
    // Ids start at 1 and only grow, so a removed hook's id is never handed out again.
    const int id = nextHookId_++;
    hooks_[id] = std::move(hook);
    return id;
}

void GameGateManager::RemoveGateGoneHook(int id) {
    hooks_.erase(id);
}

void GameGateManager::GateGone(int index) {
    // A copy: a hook may add or remove hooks.
    const std::map<int, GateGoneHook> hooks = hooks_;
    for (const auto& [id, hook] : hooks) {
        hook(index);
    }
}
