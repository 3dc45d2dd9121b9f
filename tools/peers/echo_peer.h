#pragma once
// An echo peer in place of the logic server: a framed client of a gate that registers as
// the server does and answers every client message (1) with a message to that client (2)
// carrying the request's own module, kind and payload. Measured beside the server, it
// gives the floor of a load: the cost of the gate, the frames and the bots alone. Its
// own network layer, queue and loop thread; the owner's thread calls Start and Stop.

#include <atomic>
#include <cstdint>
#include <string>
#include <thread>

#include "framework/runtime/loop/main_thread.h"
#include "framework/runtime/loop/msg_sys.h"
#include "framework/runtime/net/client.h"
#include "framework/runtime/net/net_helper.h"

namespace korvath_peers {

class EchoPeer {
  public:
    EchoPeer();
    ~EchoPeer();
    EchoPeer(const EchoPeer&) = delete;
    EchoPeer& operator=(const EchoPeer&) = delete;

    // Connects to the gate at 127.0.0.1:port, registers and starts answering; false when
    // the gate cannot be reached.
    bool Start(int port);
    // Closes the link and ends the loop.
    void Stop();
    // Client messages answered so far.
    uint64_t Answered() const { return answered_; }

  private:
    void Loop();

    Talvik::NetHelper net_;
    Talvik::MainThread wake_;  // only its wake event: the loop here is our own
    Talvik::MsgSys queue_{&wake_};
    Talvik::Client client_{&net_, &queue_};
    std::thread loop_;
    std::atomic<bool> running_{false};
    std::atomic<uint64_t> answered_{0};
};

}  // namespace korvath_peers
