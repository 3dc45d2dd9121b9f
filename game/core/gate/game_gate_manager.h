#pragma once
// Every gate link (the SSingleton<GameGateManager>, made by start-up once the rest of the
// server is ready): one GameGate per row of the gate list GameGate_E, numbered 1, 2, 3,
// ... in sheet order, and every reply and push to a client routed by its key's gate
// index. "gg" brings the links in line with a re-read list. While it lives it is where
// the zone table's gate messages go. Main thread only; no lock.

#include <functional>
#include <map>
#include <memory>

#include "framework/foundation/data.h"
#include "game/core/gate/game_gate.h"

namespace Talvik {
class Client;
}

class GameGateManager {
  public:
    // Told the index of a gate whose link closed (after its clients left) or that "gg"
    // removed. A later gate may be given the same index, so whatever waits on an answer
    // for a key of that gate (key >> 24 == index) must forget it here.
    using GateGoneHook = std::function<void(int index)>;

    // On the process's network layer, queue, timers and zone table; clients' messages
    // and departures go to the game handler. Connects every gate of GameGate_E.
    GameGateManager();
    // On the caller's (tests); connects every gate of GameGate_E.
    explicit GameGateManager(GateContext context);
    // Closes and frees every link; the zone table's gate messages go nowhere again.
    ~GameGateManager();
    GameGateManager(const GameGateManager&) = delete;
    GameGateManager& operator=(const GameGateManager&) = delete;

    // The link events and frames from the game handler; a client that is no gate's link
    // changes nothing.
    void OnConnect(Talvik::Client* client);
    void OnConnectFail(Talvik::Client* client);
    void OnClose(Talvik::Client* client);
    void OnRecv(int type, Talvik::Data& data, Talvik::Client* client);
    bool IsGateClient(Talvik::Client* client) const;

    // Every reply and push to a client goes through here.
    void SendToClient(unsigned key, int fid, int protocol, Talvik::Data* d);
    // While set, every reply and push goes to the sink instead of a gate, in the order it
    // is made (tests that record what a player's modules send). Null restores the gates.
    using SendSink =
        std::function<void(unsigned key, int fid, int protocol, const Talvik::Data* d)>;
    void SetSendSinkForTest(SendSink sink) { sendSink_ = std::move(sink); }
    // One message to every gate that is up, in index order.
    void Broadcast(int type, Talvik::Data& data);
    // The key's gate exists and holds the key.
    bool IsOnline(unsigned key) const;
    void Kill(unsigned key);
    // Re-reads GameGate_E: gates no longer listed lose their clients and are removed,
    // rows not yet linked get a gate numbered after the largest index in use.
    void Reload();

    // Returns an id for RemoveGateGoneHook. Hooks run in the order they were added.
    int AddGateGoneHook(GateGoneHook hook);
    void RemoveGateGoneHook(int id);

    // Ascending index.
    const std::map<int, std::unique_ptr<GameGate>>& GetGates() const { return gates_; }
    GameGate* GetGate(int index) const;

  private:
    static GateContext ProcessContext();
    GameGate* GateOf(Talvik::Client* client) const;
    // A gate for the row at the next free index; none past the key's limit (printed).
    void AddGate(const std::string& ip, int port);
    void GateGone(int index);

    GateContext context_;
    // Lives exactly as long as this manager: the zone table's seam reaches it through it.
    std::shared_ptr<GameGateManager*> self_ = std::make_shared<GameGateManager*>(this);
    std::map<int, std::unique_ptr<GameGate>> gates_;
    std::map<int, GateGoneHook> hooks_;
    SendSink sendSink_;
    int nextHookId_ = 1;
};
