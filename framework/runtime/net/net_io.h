#pragma once
// What both connection owners share: the end of the receive step (page rule and the
// receive posted again) and the send path that cuts bytes into operations of at most
// 8,192 bytes and keeps each link's send queue. All run on the caller's thread with
// the handle's lock held.

#include <cstdint>

#include "framework/runtime/net/s_handle.h"

namespace Talvik {

class NetHelper;

// The number of send operations n bytes take.
inline int SendPieces(uint32_t n) {
    return static_cast<int>((uint64_t{n} + SOverlapped::kSendBytes - 1) / SOverlapped::kSendBytes);
}

// What one send record costs while a link holds it, whatever it carries: its copy
// buffer and the record itself. A link's bound is charged by this, so a peer sent
// small frames cannot make it hold far more memory than the bound says.
inline constexpr uint64_t kSendRecordCost = SOverlapped::kSendBytes + sizeof(SOverlapped);

// After the owner's receive notification: when the connection is still up, fits the
// buffer to the held bytes and posts the record again over the rest of the current
// page. False when the connection is to close instead (the notification closed it, or
// the post failed; an ENOBUFS failure prints noBufsFormat with the pending-send
// count): the record is then the caller's again and the pending count unchanged.
// Requires: the handle's lock held.
bool RepostReceive(SHandle* handle, SOverlapped* record, NetHelper* net, const char* noBufsFormat);

enum class SendResult {
    kPosted,     // every byte is on its way (posted, or staged behind a send in flight)
    kFailed,     // a post failed: the rest was dropped and the link must close
    kQueueFull,  // the link would hold more than its bound: nothing was taken
};

// Takes n >= 1 bytes for sending: posted at once when nothing is in flight, staged
// behind the sends in flight otherwise. The caller counted SendPieces(n) records with
// NetHelper::AddSendIO before it took any lock; what this send does not keep is
// uncounted here. Requires: the handle's lock held.
SendResult PostSendPieces(SHandle* handle, const char* bytes, uint32_t n, NetHelper* net,
                          const char* noBufsFormat);

// A completed send (the owner has called DelSendIO for it and deletes the record
// after): the queued bytes and the pending count go down; when the link is still up
// and the send went well, what was staged is posted, otherwise it is dropped.
// Requires: the handle's lock held.
void SendCompleted(SHandle* handle, SOverlapped* record);

// Frees the staged records and takes them out of the counts. Requires: the handle's
// lock held (or the handle no longer shared).
void DropStagedSends(SHandle* handle);

}  // namespace Talvik
