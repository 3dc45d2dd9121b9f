#pragma once
// One link to a peer server (logic database, log, account) kept up after start-up:
// when it drops or a try fails, the next try comes on a main-loop timer, 1 s after the
// drop, the wait doubling after each failed try up to 30 s. Main thread only.

#include <cstdint>
#include <string>

#include "framework/foundation/data.h"

namespace Talvik {
class Client;
class STimer;
}  // namespace Talvik

class PeerLink {
  public:
    static constexpr uint64_t kFirstDelayMilliseconds = 1000;
    static constexpr uint64_t kMaxDelayMilliseconds = 30000;

    // name: the peer as the console names it ("LogicDBServer").
    PeerLink(const char* name, Talvik::Client* client, Talvik::STimer* timers);
    ~PeerLink();
    PeerLink(const PeerLink&) = delete;
    PeerLink& operator=(const PeerLink&) = delete;

    // The start-up connect: blocking; on success the address is kept for every later
    // try and the link counts as kept up from then on.
    bool ConnectAtStart(const std::string& host, int port);

    // The link's events, from the game handler's client slots.
    void OnUp();
    void OnDown();
    void OnTryFailed();
    // One non-blocking try now (the shut-down's wait uses it between its own pauses);
    // false when the link was never up.
    bool TryNow();
    // The end at "quit": no more tries, and the link closed without a close event.
    void Stop();
    // No more tries; the link stays as it is, for the network layer's stop to flush
    // and close gracefully.
    void StopReconnecting();

    bool IsKept() const { return kept_; }
    bool ReconnectPending() const { return timer_ != 0; }
    // The wait before the next try.
    uint64_t Delay() const { return delay_; }
    Talvik::Client* GetClient() const { return client_; }
    const std::string& Name() const { return name_; }

  private:
    void Arm();
    void OnTimer(uint64_t id, Talvik::Data& data);

    std::string name_;
    Talvik::Client* client_;
    Talvik::STimer* timers_;
    std::string host_;
    int port_ = 0;
    bool kept_ = false;
    bool down_ = false;  // dropped after start-up and not up again yet
    uint64_t delay_ = kFirstDelayMilliseconds;
    uint64_t timer_ = 0;
};
