#include "framework/runtime/net/net_io.h"

#include <cerrno>
#include <cstring>
#include <memory>

#include "framework/foundation/print_sys.h"
#include "framework/runtime/net/net_helper.h"

namespace Talvik {

namespace {

// The link holds `count` more records (negative: fewer). The throttle looks only at
// links that hold any. Requires: the handle's lock held.
void CountRecords(SHandle* handle, int count) {
    const int before = handle->sendRecords_.fetch_add(count, std::memory_order_relaxed);
    const int after = before + count;
    if (before == 0 && after > 0) {
        handle->sendNet_->TrackSendLink(handle);
    } else if (before > 0 && after == 0) {
        handle->sendNet_->UntrackSendLink(handle);
    }
}

// One record is freed: out of the link's counts and the process's.
void ForgetRecord(SHandle* handle, SOverlapped* record) {
    handle->queuedBytes_ -= record->length;
    delete record;
    CountRecords(handle, -1);
    handle->sendNet_->DelSendIO(1);
}

// Packs bytes behind the last staged record, then into new ones. Returns the number
// of records it made.
int Stage(SHandle* handle, const char* bytes, uint32_t n) {
    int made = 0;
    while (n > 0) {
        SOverlapped* tail = handle->staged_.empty() ? nullptr : handle->staged_.back();
        if (tail == nullptr || tail->length == SOverlapped::kSendBytes) {
            tail = new SOverlapped(IO_SEND, handle);
            tail->length = 0;
            handle->staged_.push_back(tail);
            ++made;
        }
        const uint32_t room = SOverlapped::kSendBytes - tail->length;
        const uint32_t piece = n < room ? n : room;
        std::memcpy(tail->buffer + tail->length, bytes, piece);
        tail->length += piece;
        handle->queuedBytes_ += piece;
        bytes += piece;
        n -= piece;
    }
    CountRecords(handle, made);
    return made;
}

// Posts every staged record, in order. A post refused closes the socket: the owner's
// receive fails and closes the link, and nothing behind the gap leaves.
void PostStaged(SHandle* handle) {
    while (!handle->staged_.empty()) {
        SOverlapped* record = handle->staged_.front();
        handle->staged_.pop_front();
        bool doneAtOnce = false;
        const int error = handle->Port()->PostSend(handle, record, &doneAtOnce);
        if (error != 0) {
            ForgetRecord(handle, record);
            DropStagedSends(handle);
            handle->CloseSocket(true);
            return;
        }
        if (doneAtOnce) {
            handle->writtenBytes_ += record->length;
            ForgetRecord(handle, record);
        } else {
            ++handle->pending_;
            ++handle->postedSends_;
        }
    }
}

}  // namespace

bool RepostReceive(SHandle* handle, SOverlapped* record, NetHelper* net, const char* noBufsFormat) {
    if (handle->state_ != HS_CONNECTED) {
        return false;  // closed by the notification (a bad frame): never armed again
    }
    handle->FitPages();
    record->SetRecv(handle->RecvPlace(), handle->RecvRoom());
    const int error = handle->Port()->PostRecv(handle, record);
    if (error == 0) {
        return true;
    }
    if (error == ENOBUFS || error == ENOMEM) {
        Printer()->Print(noBufsFormat, net->PendingSends());
    }
    return false;
}

SendResult PostSendPieces(SHandle* handle, const char* bytes, uint32_t n, NetHelper* net,
                          const char* noBufsFormat) {
    const int charged = SendPieces(n);
    handle->sendNet_ = net;
    // Behind a send in flight the bytes wait in staged records; otherwise they are
    // posted now. Either way the link is charged for every record it will hold.
    const bool behind = handle->postedSends_ > 0 || !handle->staged_.empty();
    uint32_t room = 0;
    if (behind && !handle->staged_.empty()) {
        room = SOverlapped::kSendBytes - handle->staged_.back()->length;
    }
    const int added = n <= room ? 0 : SendPieces(n - room);
    const uint64_t limit = handle->sendLimit_ != 0 ? handle->sendLimit_ : net->SendQueueLimit();
    const uint64_t records = static_cast<uint64_t>(handle->sendRecords_.load()) + added;
    if (handle->queuedBytes_ + n > limit || records * kSendRecordCost > limit) {
        net->DelSendIO(charged);
        return SendResult::kQueueFull;
    }
    if (behind) {
        net->DelSendIO(charged - Stage(handle, bytes, n));
        return SendResult::kPosted;
    }
    // A record the kernel took at once is kept for this thread's next send: most
    // frames then cost no allocation.
    thread_local std::unique_ptr<SOverlapped> spare;
    uint32_t offset = 0;
    int kept = 0;
    SOverlapped* record = nullptr;
    while (offset < n) {
        const uint32_t piece =
            n - offset < SOverlapped::kSendBytes ? n - offset : SOverlapped::kSendBytes;
        if (record == nullptr) {
            record = spare ? spare.release() : new SOverlapped(IO_SEND, handle);
            record->handle_ = handle;
        }
        std::memcpy(record->buffer, bytes + offset, piece);
        record->length = piece;
        bool doneAtOnce = false;
        const int error = handle->Port()->PostSend(handle, record, &doneAtOnce);
        if (error != 0) {
            delete record;
            net->DelSendIO(charged - kept);
            if (error == ENOBUFS || error == ENOMEM) {
                Printer()->Print(noBufsFormat, net->PendingSends());
            }
            // The peer must never see a stream with a hole in it.
            return SendResult::kFailed;
        }
        offset += piece;
        if (doneAtOnce) {
            handle->writtenBytes_ += piece;
            continue;  // in the kernel already: no completion follows; the record goes on
        }
        // The kernel is full: this record waits for its completion, the rest of the
        // bytes wait behind it in staged records.
        ++handle->pending_;
        ++handle->postedSends_;
        handle->queuedBytes_ += piece;
        CountRecords(handle, 1);
        record = nullptr;
        kept = 1 + Stage(handle, bytes + offset, n - offset);
        break;
    }
    if (record != nullptr) {
        spare.reset(record);
    }
    net->DelSendIO(charged - kept);
    return SendResult::kPosted;
}

void SendCompleted(SHandle* handle, SOverlapped* record) {
    --handle->pending_;
    --handle->postedSends_;
    handle->queuedBytes_ -= record->length;
    // A failed send may have put part of its bytes into the kernel before it failed.
    handle->writtenBytes_ += record->error == 0 ? record->length : record->sent;
    CountRecords(handle, -1);
    if (record->error == 0 && handle->state_ == HS_CONNECTED && handle->IsAssociated()) {
        PostStaged(handle);
    } else {
        DropStagedSends(handle);
    }
}

void DropStagedSends(SHandle* handle) {
    while (!handle->staged_.empty()) {
        SOverlapped* record = handle->staged_.back();
        handle->staged_.pop_back();
        ForgetRecord(handle, record);
    }
}

}  // namespace Talvik
