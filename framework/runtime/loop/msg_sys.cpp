/*
 * Queues messages from any thread for the main loop: each Add method allocates and fills a message
 * and pushes it under lock_, and only the step from an empty queue sets the loop's wake event.
 * Command messages form a leading run of commands_ entries, placed behind earlier commands but
 * ahead of other messages. TakeAll swaps the whole queue out to the loop, zeroes commands_, resets
 * the wake event and adds the batch to total_. DeleteMsg and DeleteCommandMsg sweep the queue
 * first, then the loop's taken batch, so a message removed from both is never dispatched.
 */
#include "framework/runtime/loop/msg_sys.h"

#include <algorithm>
#include <limits>
#include <utility>

#include "framework/foundation/singleton.h"
#include "framework/runtime/loop/main_thread.h"

namespace Talvik {

MsgSys::MsgSys() : MsgSys(SSingleton<MainThread>::Instance()) {}

MsgSys::MsgSys(MainThread* loop) : loop_(loop) {}

MsgSys::~MsgSys() {
    // The queue owns every message pushed and not yet taken; whatever is left at destruction is
    // freed here.
    SLockHold hold(lock_);
    for (SMsg* msg : queue_)
        delete msg;
    queue_.clear();
    commands_ = 0;
}

void MsgSys::Push(SMsg* msg) {
    SLockHold hold(lock_);
    // From here the queue owns msg; it is freed after dispatch, by a delete sweep or by the
    // destructor.
    queue_.push_back(msg);
    // Only the step from empty wakes the loop: later posts find the event set.
    if (queue_.size() == 1)
        loop_->WakeEvent().Set();
}

void MsgSys::PushAll(std::vector<SMsg*>& batch) {
    if (batch.empty())
        return;
    {
        SLockHold hold(lock_);
        // Decided before the insert, with the same rule as Push: one Set for the whole batch, and
        // only when the queue was empty.
        const bool wake = queue_.empty();
        queue_.insert(queue_.end(), batch.begin(), batch.end());
        if (wake)
            loop_->WakeEvent().Set();
    }
    // The pointers now belong to the queue; clearing leaves the caller's vector empty for reuse.
    batch.clear();
}

void MsgSys::AddServerSVarMsg(int id, const Data& data, unsigned int connectionId, Server* server) {
    auto* msg = new SServerSVarMsg;
    msg->id_ = id;
    msg->data_ = data;
    msg->connectionId_ = connectionId;
    msg->server_ = server;
    Push(msg);
}

void MsgSys::AddServerBinaryMsg(int id, const char* bytes, unsigned int length,
                                unsigned int connectionId, Server* server) {
    // SBytes is built from an int length, so a longer payload is dropped and no message is queued.
    if (length > static_cast<unsigned int>(std::numeric_limits<int>::max()))
        return;
    auto* msg = new SServerBinaryMsg;
    msg->id_ = id;
    msg->bytes_ = SBytes(bytes, static_cast<int>(length));
    msg->connectionId_ = connectionId;
    msg->server_ = server;
    Push(msg);
}

void MsgSys::AddServerConnectMsg(unsigned int connectionId, Server* server) {
    auto* msg = new SServerConnectMsg;
    msg->connectionId_ = connectionId;
    msg->server_ = server;
    Push(msg);
}

void MsgSys::AddServerCloseMsg(unsigned int connectionId, Server* server) {
    auto* msg = new SServerCloseMsg;
    msg->connectionId_ = connectionId;
    msg->server_ = server;
    Push(msg);
}

void MsgSys::AddClientDataMsg(int id, const Data& data, Client* client) {
    auto* msg = new SClientSVarMsg;
    msg->id_ = id;
    msg->data_ = data;
    msg->client_ = client;
    Push(msg);
}

void MsgSys::AddClientConnectMsg(Client* client) {
    auto* msg = new SClientConnectMsg;
    msg->client_ = client;
    Push(msg);
}

void MsgSys::AddClientFaildMsg(Client* client) {
    auto* msg = new SClientFaildMsg;
    msg->client_ = client;
    Push(msg);
}

void MsgSys::AddClientCloseMsg(Client* client) {
    auto* msg = new SClientCloseMsg;
    msg->client_ = client;
    Push(msg);
}

void MsgSys::AddHttpServerMsg(const char* request, int length, unsigned int connectionId,
                              HttpServer* server) {
    auto* msg = new SHttpServerMsg;
    msg->request_ = SBytes(request, length);
    msg->connectionId_ = connectionId;
    msg->server_ = server;
    Push(msg);
}

void MsgSys::AddThreadFunResultMsg(int funId, int callerId, Data userData, const char* reply,
                                   int length) {
    auto* msg = new SThreadFunResultMsg;
    msg->reply_ = SBytes(reply, length);
    msg->funId_ = funId;
    msg->callerId_ = callerId;
    msg->userData_ = std::move(userData);
    Push(msg);
}

void MsgSys::AddThreadFunErrorMsg(int funId, int callerId, Data userData, int error) {
    auto* msg = new SThreadFunErrorMsg;
    msg->funId_ = funId;
    msg->callerId_ = callerId;
    msg->error_ = error;
    msg->userData_ = std::move(userData);
    Push(msg);
}

void MsgSys::AddCommandMsg(SCmdBind* bind, const std::vector<std::string>& words) {
    auto* msg = new SCommandMsg;
    msg->bind_ = bind;
    msg->words_ = words;
    SLockHold hold(lock_);
    // Behind the commands already waiting, ahead of everything else still queued; a
    // batch the loop has taken already is not overtaken.
    queue_.insert(queue_.begin() + static_cast<std::ptrdiff_t>(commands_), msg);
    ++commands_;
    // An empty queue gets the message at index 0, so the size test still catches the step from
    // empty.
    if (queue_.size() == 1)
        loop_->WakeEvent().Set();
}

void MsgSys::TakeAll(std::vector<SMsg*>& taken) {
    taken.clear();
    {
        SLockHold hold(lock_);
        // Swapping hands the producers the loop's old, empty buffer: no allocation per
        // batch.
        taken.swap(queue_);
        // The batch carried the command run away, so the queue now holds no leading commands.
        commands_ = 0;
        // Reset under the lock Push sets it under: a post before this is already in the batch, one
        // after sets the event again.
        loop_->WakeEvent().Reset();
    }
    // Counted outside the lock; total_ orders no other data, it only accumulates for GetTotal.
    total_.fetch_add(taken.size(), std::memory_order_relaxed);
}

std::vector<SMsg*> MsgSys::TakeAll() {
    std::vector<SMsg*> taken;
    // The queue gets this new vector's empty buffer, so unlike the swapping overload the next post
    // allocates again.
    TakeAll(taken);
    return taken;
}

size_t MsgSys::GetSize() {
    SLockHold hold(lock_);
    return queue_.size();
}

void MsgSys::DeleteMsg(const void* owner) {
    if (owner == nullptr)
        return;
    {
        SLockHold hold(lock_);
        // Each matching message is freed as it is judged; erase then drops the leftover slots at
        // the end.
        auto kept = std::remove_if(queue_.begin(), queue_.end(), [owner](SMsg* msg) {
            if (msg->Owner() != owner)
                return false;
            delete msg;
            return true;
        });
        queue_.erase(kept, queue_.end());
        // An emptied queue resets the event, so the loop does not wake for a batch with nothing in
        // it.
        if (queue_.empty())
            loop_->WakeEvent().Reset();
    }
    // The loop's taken list has no lock: main thread only, and outside the queue's.
    loop_->DeleteMsg(owner);
}

void MsgSys::DeleteCommandMsg(const SCmdBind* bind) {
    {
        SLockHold hold(lock_);
        // Commands only ever stand in the leading run.
        size_t kept = 0;
        // Compacts the command run in place, keeping order. E.g. run [a(b1), b(b2), c(b1)] with
        // commands_=3 and bind b1: a and c are deleted, b moves to index 0, [1, 3) is erased and
        // commands_ becomes 1.
        for (size_t i = 0; i < commands_; ++i) {
            auto* command = static_cast<SCommandMsg*>(queue_[i]);
            if (command->bind_ == bind) {
                delete command;
            } else {
                queue_[kept++] = command;
            }
        }
        queue_.erase(queue_.begin() + static_cast<std::ptrdiff_t>(kept),
                     queue_.begin() + static_cast<std::ptrdiff_t>(commands_));
        commands_ = kept;
        if (queue_.empty())
            loop_->WakeEvent().Reset();
    }
    // A command already taken but not yet dispatched would otherwise still call the binder, so the
    // loop's batch is swept too.
    loop_->DeleteCommandMsg(bind);
}

}  // namespace Talvik
