/*
 * Stands in for the logic server as a framed client of a gate. Start connects, registers with
 * servertype 1, and only then launches the loop thread. Loop waits on the wake event and drains
 * the queue. It answers each client-message frame (1) with a frame 2 that copies the request's
 * fid, protocol, id and d. Stop clears running_, wakes the loop so it can see the flag, joins it,
 * closes the link and deletes any messages still queued.
 */
#include "tools/peers/echo_peer.h"

#include <memory>
#include <vector>

#include "framework/foundation/data.h"
#include "framework/runtime/loop/s_msg.h"

namespace korvath_peers {

namespace {

constexpr int kRegister = 0;
constexpr int kClientMsg = 1;
constexpr int kToClient = 2;
constexpr int kServerType = 1;  // the kind of server a gate knows the logic server by

}  // namespace

EchoPeer::EchoPeer() {
    net_.Init(2);
}

EchoPeer::~EchoPeer() {
    Stop();
    net_.Stop();
}

bool EchoPeer::Start(int port) {
    // Start returns false when already running or when the gate cannot be reached.
    if (running_ || !client_.Connect("127.0.0.1", port, true))
        return false;
    Talvik::Data registration;
    registration["servertype"] = kServerType;
    if (!client_.SendData(kRegister, &registration)) {
        // A failed registration closes the link, so Start leaves nothing half connected.
        client_.Close();
        return false;
    }
    running_ = true;
    loop_ = std::thread([this] { Loop(); });
    return true;
}

void EchoPeer::Stop() {
    if (!running_)
        return;
    running_ = false;
    // Without this wake, the loop would sit in Wait and join would block.
    wake_.WakeEvent().Set();
    loop_.join();
    client_.Close();
    std::vector<Talvik::SMsg*> left;
    // Messages that arrive after the loop ends are owned here and deleted.
    queue_.TakeAll(left);
    for (Talvik::SMsg* msg : left)
        delete msg;
}

void EchoPeer::Loop() {
    std::vector<Talvik::SMsg*> taken;
    while (running_) {
        wake_.WakeEvent().Wait();
        queue_.TakeAll(taken);
        for (Talvik::SMsg* msg : taken) {
            // Each taken message is deleted when the pass ends, whether it is answered or skipped.
            std::unique_ptr<Talvik::SMsg> owned(msg);
            if (msg->GetType() != Talvik::MSG_CLIENT_SVAR)
                continue;
            auto* frame = static_cast<Talvik::SClientSVarMsg*>(msg);
            if (frame->id_ != kClientMsg)
                continue;
            Talvik::Data& request = frame->data_;
            Talvik::Data answer;
            answer["servertype"] = kServerType;
            answer["fid"] = request["fid"];
            answer["protocol"] = request["protocol"];
            answer["id"] = request["id"];
            answer["d"] = request["d"];
            client_.SendData(kToClient, &answer);
            ++answered_;
        }
        taken.clear();
    }
}

}  // namespace korvath_peers
