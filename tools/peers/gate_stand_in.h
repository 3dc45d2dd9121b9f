#pragma once
// A gate server's stand-in: the logic server connects to it as to a gate. It records
// every frame the server sends (registration, replies, kills, zone news) and plays the
// clients behind the gate: a client's message (1) and a client leaving (3) go out on the
// link that came up last. Drop closes the link; the listener stays, so the server's
// reconnect is accepted again. Owner's thread; see StandIn.

#include <cstdint>
#include <vector>

#include "framework/foundation/data.h"
#include "tools/peers/stand_in.h"

namespace korvath_peers {

struct GateFrame {
    int id = 0;
    Talvik::Data data;
    unsigned int link = 0;
};

class GateStandIn : public StandIn {
  public:
    static constexpr size_t kMaxFrames = 100000;

    GateStandIn();
    ~GateStandIn() override;

    // A client's message: {"id", "fid", "protocol", "d"}. false when no link is up.
    bool SendClientMsg(unsigned int clientId, int fid, int protocol, const Talvik::Data& d);
    // A client leaving: {"id"}. false when no link is up.
    bool SendClientLeave(unsigned int clientId);
    // Any frame, as a gate that misbehaves might send it (a type of its own, an id out of
    // range). false when no link is up.
    bool SendFrame(int id, const Talvik::Data& data);

    std::vector<GateFrame> Frames();
    // The frames recorded from index first on (a reader that keeps its place).
    std::vector<GateFrame> FramesFrom(size_t first);
    // Waits until more than n frames were recorded.
    bool WaitMoreThan(size_t n, int seconds = 20);
    // Frames of one id received so far.
    size_t Count(int id);
    // Waits until at least n frames of the id were received.
    bool WaitFrames(int id, size_t n = 1, int seconds = 20);

  protected:
    void OnFrame(int id, Talvik::Data& data, unsigned int link) override;

  private:
    std::vector<GateFrame> frames_;  // guarded by the lock
};

}  // namespace korvath_peers
