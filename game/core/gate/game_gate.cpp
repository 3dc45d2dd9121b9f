/*
 * Keeps one outgoing link to a gate. It reconnects on a timer after a failed or closed link and
 * registers this server with its zones on every connect. An incoming message is checked and its id
 * is packed with the gate's index into a key. The key is remembered in keys_ and passed to the
 * context's clientMsg or clientLeave callback. Sends to clients and kills go only to remembered
 * keys while the link is up, and each message is checked against one frame first. When the link
 * closes, every remembered key is reported as gone.
 */
#include "game/core/gate/game_gate.h"

#include <utility>
#include <vector>

#include "framework/foundation/print_sys.h"
#include "framework/runtime/loop/s_timer.h"
#include "framework/runtime/net/client.h"
#include "game/core/gate/frame_size.h"
#include "game/core/zone/qubiao_manager.h"

namespace {

// The server kind the gates know this server by.
constexpr int kServerType = 1;

}  // namespace

GameGate::GameGate(int index, std::string ip, int port, const GateContext* context)
    : index_(index),
      ip_(std::move(ip)),
      port_(port),
      link_(std::make_unique<Talvik::Client>(context->net, context->queue)),
      context_(context) {
    // The first connect starts here. A failure comes back through OnConnectFail, which arms the
    // reconnect timer.
    Connect();
}

GameGate::~GameGate() {
    // The pending timer is removed so OnReconnect never runs on a destroyed object.
    if (timer_ != 0) {
        context_->timers->DelTimer(timer_);
        timer_ = 0;
    }
    // A gate "gg" no longer lists: its link must not linger half-open at the gate,
    // nor its events reach a gate that is gone.
    link_->Close();
}

void GameGate::Connect() {
    link_->Connect(ip_.c_str(), port_, false);
}

bool GameGate::IsUp() const {
    return link_->IsConnect();
}

void GameGate::OnConnect() {
    Talvik::Printer()->Print("GameGate %s:%d连接成功", ip_.c_str(), port_);
    Talvik::Data registration = Registration();
    Send(QZ_GG_REGISTER, &registration);
}

Talvik::Data GameGate::Registration() const {
    Talvik::Data message;
    message["servertype"] = kServerType;
    // Without zones, the registration carries only servertype and has no "qubiao" table.
    if (context_->zones == nullptr || context_->zones->GetMap().empty()) {
        return message;
    }
    Talvik::Data& zones = message["qubiao"];
    for (const auto& [yuanshiquhao, qu] : context_->zones->GetMap()) {
        Talvik::Data& zone = zones[yuanshiquhao];
        zone["name"] = qu.name;
        zone["xianshibiaozhi"] = qu.xianshibiaozhi;
    }
    return message;
}

void GameGate::OnConnectFail() {
    Talvik::Printer()->Print("GameGate %s:%d连接失败", ip_.c_str(), port_);
    StartReconnect();
}

void GameGate::OnClose() {
    Talvik::Printer()->Print("GameGate %s:%d连接关闭", ip_.c_str(), port_);
    ClearClient();
    StartReconnect();
}

void GameGate::ClearClient() {
    // Copying and clearing before the callbacks means they see keys_ already empty, and nothing
    // they do to it can disturb this loop.
    const std::vector<unsigned> keys(keys_.begin(), keys_.end());
    keys_.clear();
    for (unsigned key : keys) {
        context_->clientLeave(key);
    }
}

void GameGate::StartReconnect() {
    if (timer_ != 0) {
        return;  // one try pending is enough
    }
    timer_ = context_->timers->AddTimer(kReconnectMilliseconds, this, &GameGate::OnReconnect);
}

void GameGate::OnReconnect(uint64_t /*id*/, Talvik::Data& /*data*/) {
    // timer_ is reset before connecting so that a later failure can arm a new timer.
    timer_ = 0;
    Connect();
}

void GameGate::OnRecv(int type, Talvik::Data& data) {
    // Only the low 24 bits of a key travel: a larger id would name a client of another
    // gate, a negative one wrap into one.
    const Talvik::Data* id = data.HaveKey("id") ? &data["id"] : nullptr;
    if (id == nullptr || !id->IsNumber() || id->ToNumber() < 0 || id->ToNumber() > kMaxClientId) {
        Talvik::Printer()->Print("GameGate::OnRecv 错误1,网关%d消息%d的id无效", index_, type);
        return;
    }
    // For example, gate index 2 with id 5 gives key 33554437 (0x02000005).
    const unsigned key =
        (static_cast<unsigned>(index_) << 24) + static_cast<unsigned>(id->ToNumber());
    // The key is remembered for any message type. For a leave message, OnClientLeave erases it
    // again at once.
    keys_.insert(key);
    if (type == GG_QZ_CLIENT_MSG) {
        OnClientMsg(key, data);
    } else if (type == GG_QZ_CLIENT_LEAVE) {
        OnClientLeave(key);
    }
}

void GameGate::OnClientMsg(unsigned key, Talvik::Data& data) {
    const int fid = static_cast<int>(data["fid"].ToNumber());
    const int protocol = static_cast<int>(data["protocol"].ToNumber());
    context_->clientMsg(key, fid, protocol, data["d"]);
}

void GameGate::OnClientLeave(unsigned key) {
    keys_.erase(key);
    context_->clientLeave(key);
}

void GameGate::Send(int type, Talvik::Data* data) {
    // A null payload skips the size check.
    if (data != nullptr && !FitsOneFrame(*data)) {
        Talvik::Printer()->Print("GameGate::Send 错误1,消息%d超过一帧", type);
        return;
    }
    link_->SendData(static_cast<unsigned>(type), data);
}

void GameGate::SendToClient(unsigned key, int fid, int protocol, Talvik::Data* d) {
    if (!IsUp()) {
        Talvik::Printer()->Print("GameGate::SendToClient 错误1,协议号%d", protocol);
        return;
    }
    if (!HaveKey(key)) {
        Talvik::Printer()->Print("GameGate::SendToClient 错误2,协议号%d", protocol);
        return;
    }
    Talvik::Data message;
    message["servertype"] = kServerType;
    message["fid"] = fid;
    message["protocol"] = protocol;
    // Masking strips the gate index to give back the id the gate sent: key 33554437 becomes 5.
    message["id"] = key & kMaxClientId;
    if (d != nullptr) {
        message["d"] = *d;
    }
    // The check comes after wrapping, because the envelope fields add bytes to d.
    if (!FitsOneFrame(message)) {
        Talvik::Printer()->Print("GameGate::SendToClient 错误3,协议号%d超过一帧", protocol);
        return;
    }
    link_->SendData(QZ_GG_SEND_TO_CLIENT, &message);
}

void GameGate::Kill(unsigned key) {
    if (!IsUp()) {
        Talvik::Printer()->Print("GameGate::Kill 错误1");
        return;
    }
    if (!HaveKey(key)) {
        Talvik::Printer()->Print("GameGate::Kill 错误2");
        return;
    }
    // The key is dropped and reported locally before the kill goes out, so no later SendToClient
    // reaches it.
    keys_.erase(key);
    context_->clientLeave(key);
    Talvik::Data message;
    message["id"] = key & kMaxClientId;
    Send(QZ_GG_KILL, &message);
}
