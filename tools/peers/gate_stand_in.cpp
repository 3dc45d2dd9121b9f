/*
 * Stands in for a gate that the logic server connects to. OnFrame records each incoming frame with
 * its link, up to kMaxFrames, and signals the change. SendClientMsg and SendClientLeave build a
 * client's frame and pass it to SendFrame. SendFrame sends inside Call, on the last entry of
 * LinkIds, and reports false when there is no link. Tests read the record through Frames,
 * FramesFrom and Count, or wait on it with WaitMoreThan and WaitFrames.
 */
#include "tools/peers/gate_stand_in.h"

#include <cstddef>

namespace korvath_peers {

namespace {

constexpr int kClientMsg = 1;
constexpr int kClientLeave = 3;

}  // namespace

GateStandIn::GateStandIn() : StandIn("Gate") {
    Attach(std::make_unique<Talvik::Server>(Net(), Pool(), Queue()));
}

GateStandIn::~GateStandIn() {
    Stop();
}

bool GateStandIn::SendClientMsg(unsigned int clientId, int fid, int protocol,
                                const Talvik::Data& d) {
    Talvik::Data message;
    message["id"] = clientId;
    message["fid"] = fid;
    message["protocol"] = protocol;
    message["d"] = d;
    return SendFrame(kClientMsg, message);
}

bool GateStandIn::SendClientLeave(unsigned int clientId) {
    Talvik::Data message;
    message["id"] = clientId;
    return SendFrame(kClientLeave, message);
}

bool GateStandIn::SendFrame(int id, const Talvik::Data& data) {
    bool sent = false;
    // sent is captured by reference and read once Call returns, so the result depends on Call
    // having run the lambda by then.
    Call([&] {
        if (LinkIds().empty())
            return;
        const unsigned int link = *LinkIds().rbegin();
        static_cast<Talvik::Server*>(Listening())
            ->SendData(static_cast<unsigned int>(id), &data, link);
        sent = true;
    });
    return sent;
}

std::vector<GateFrame> GateStandIn::Frames() {
    auto lock = Lock();
    return frames_;
}

std::vector<GateFrame> GateStandIn::FramesFrom(size_t first) {
    auto lock = Lock();
    // Example: with 3 frames recorded, a first of 3 or 5 gives an empty list.
    if (first >= frames_.size())
        return {};
    return std::vector<GateFrame>(frames_.begin() + static_cast<std::ptrdiff_t>(first),
                                  frames_.end());
}

bool GateStandIn::WaitMoreThan(size_t n, int seconds) {
    // Strictly more than n, so WaitMoreThan(Frames().size()) waits for a frame that has not
    // arrived yet.
    return WaitUntil([this, n] { return frames_.size() > n; }, seconds);
}

size_t GateStandIn::Count(int id) {
    auto lock = Lock();
    size_t n = 0;
    for (const GateFrame& frame : frames_)
        n += frame.id == id ? 1 : 0;
    return n;
}

bool GateStandIn::WaitFrames(int id, size_t n, int seconds) {
    return WaitUntil(
        [this, id, n] {
            // The count is redone on every check, over every frame recorded so far.
            size_t count = 0;
            for (const GateFrame& frame : frames_)
                count += frame.id == id ? 1 : 0;
            return count >= n;
        },
        seconds);
}

void GateStandIn::OnFrame(int id, Talvik::Data& data, unsigned int link) {
    {
        auto lock = Lock();
        if (frames_.size() < kMaxFrames)
            frames_.push_back({id, data, link});
    }
    Changed();
}

}  // namespace korvath_peers
