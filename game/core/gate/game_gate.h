#pragma once
// One link to a gate server, which holds the players' own connections: it keeps the link
// up (a new try 10 s after a failure or a close), announces the server and its zones
// when it comes up, knows the clients seen through it and frames the replies for them.
// A client is named by its key, (gate index << 24) + the gate's own client id.
// Main thread only; no lock.

#include <cstdint>
#include <functional>
#include <memory>
#include <set>
#include <string>

#include "framework/foundation/data.h"

class QubiaoManager;

namespace Talvik {
class Client;
class MsgSys;
class NetHelper;
class STimer;
}  // namespace Talvik

// What a gate link needs of the process. The manager owns it and outlives its gates.
struct GateContext {
    Talvik::NetHelper* net = nullptr;
    Talvik::MsgSys* queue = nullptr;
    Talvik::STimer* timers = nullptr;
    // The zone table the registration lists.
    QubiaoManager* zones = nullptr;
    // Where a client's message and a client that left are handed on.
    std::function<void(unsigned key, int fid, int protocol, Talvik::Data& d)> clientMsg;
    std::function<void(unsigned key)> clientLeave;
};

class GameGate {
  public:
    // The gate protocol's messages.
    enum : int {
        QZ_GG_REGISTER = 0,
        GG_QZ_CLIENT_MSG = 1,
        QZ_GG_SEND_TO_CLIENT = 2,
        GG_QZ_CLIENT_LEAVE = 3,
        QZ_GG_KILL = 4,
    };
    static constexpr uint64_t kReconnectMilliseconds = 10000;
    // A client id travels in the key's low 24 bits; the gate index takes the high 8.
    static constexpr int64_t kMaxClientId = 0xFFFFFF;
    static constexpr int kMaxIndex = 255;

    // Starts connecting at once. Requires: 1 <= index <= kMaxIndex.
    GameGate(int index, std::string ip, int port, const GateContext* context);
    // Disarms a pending reconnect, then closes the link and frees it: its messages still
    // queued are dropped with it.
    ~GameGate();
    GameGate(const GameGate&) = delete;
    GameGate& operator=(const GameGate&) = delete;

    // A non-blocking connect; OnConnect or OnConnectFail follows through the main loop.
    void Connect();
    void OnConnect();
    void OnConnectFail();
    void OnClose();
    void OnRecv(int type, Talvik::Data& data);

    // One message on the link; nothing on a link that is not up, or one that would not
    // fit one frame (printed).
    void Send(int type, Talvik::Data* data);
    void SendToClient(unsigned key, int fid, int protocol, Talvik::Data* d);
    void Kill(unsigned key);
    // Every client of the gate leaves, in ascending key order.
    void ClearClient();
    void StartReconnect();
    void OnReconnect(uint64_t id, Talvik::Data& data);

    int GetIndex() const { return index_; }
    const std::string& GetIp() const { return ip_; }
    int GetPort() const { return port_; }
    Talvik::Client* GetClient() const { return link_.get(); }
    bool HaveKey(unsigned key) const { return keys_.count(key) != 0; }
    bool IsUp() const;
    bool ReconnectPending() const { return timer_ != 0; }

  private:
    void OnClientMsg(unsigned key, Talvik::Data& data);
    void OnClientLeave(unsigned key);
    Talvik::Data Registration() const;

    int index_;
    std::string ip_;
    int port_;
    std::unique_ptr<Talvik::Client> link_;
    uint64_t timer_ = 0;
    std::set<unsigned> keys_;
    const GateContext* context_;
};
