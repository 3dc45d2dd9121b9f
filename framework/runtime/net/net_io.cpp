#include "framework/runtime/net/net_io.h"

#include <cerrno>
#include <cstring>
#include <memory>

#include "framework/foundation/print_sys.h"
#include "framework/foundation/singleton.h"
#include "framework/runtime/net/net_helper.h"

namespace Talvik {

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
        SSingleton<PrintSys>::Instance()->Print(noBufsFormat, net->PendingSends());
    }
    return false;
}

SendResult PostSendPieces(SHandle* handle, const char* bytes, uint32_t n, NetHelper* net,
                          const char* noBufsFormat) {
    int unposted = SendPieces(n);
    if (handle->queuedBytes_ + n > net->SendQueueLimit()) {
        net->DelSendIO(unposted);
        return SendResult::kQueueFull;
    }
    // A record the kernel took at once is kept for this thread's next send: most
    // frames then cost no allocation.
    thread_local std::unique_ptr<SOverlapped> spare;
    uint32_t offset = 0;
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
        ++handle->pending_;
        handle->queuedBytes_ += piece;
        bool doneAtOnce = false;
        const int error = handle->Port()->PostSend(handle, record, &doneAtOnce);
        if (error != 0 || doneAtOnce) {
            --handle->pending_;
            handle->queuedBytes_ -= piece;
        }
        if (error != 0) {
            delete record;
            net->DelSendIO(unposted);
            if (error == ENOBUFS || error == ENOMEM) {
                SSingleton<PrintSys>::Instance()->Print(noBufsFormat, net->PendingSends());
            }
            // The peer must never see a stream with a hole in it.
            return SendResult::kFailed;
        }
        --unposted;
        offset += piece;
        if (doneAtOnce) {
            // In the kernel already: no completion follows, and the record carries
            // the next piece.
            net->DelSendIO(1);
        } else {
            record = nullptr;
        }
    }
    if (record != nullptr) {
        spare.reset(record);
    }
    return SendResult::kPosted;
}

void SendCompleted(SHandle* handle, SOverlapped* record) {
    --handle->pending_;
    handle->queuedBytes_ -= record->length;
}

}  // namespace Talvik
