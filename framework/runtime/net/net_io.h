#pragma once
// What both connection owners share: the end of the receive step (page rule and the
// receive posted again) and the send path that cuts bytes into operations of at most
// 8,192 bytes. Both run on the caller's thread with the handle's lock held.

#include <cstdint>

#include "framework/runtime/net/s_handle.h"

namespace Talvik {

class NetHelper;

// The number of send operations n bytes take.
inline int SendPieces(uint32_t n) {
    return static_cast<int>((uint64_t{n} + SOverlapped::kSendBytes - 1) / SOverlapped::kSendBytes);
}

// After the owner's receive notification: when the connection is still up, fits the
// buffer to the held bytes and posts the record again over the rest of the current
// page. False when the connection is to close instead (the notification closed it, or
// the post failed; an ENOBUFS failure prints noBufsFormat with the pending-send
// count): the record is then the caller's again and the pending count unchanged.
bool RepostReceive(SHandle* handle, SOverlapped* record, NetHelper* net, const char* noBufsFormat);

enum class SendResult {
    kPosted,     // every piece is on its way
    kFailed,     // a post failed: the rest was dropped and the link must close
    kQueueFull,  // the peer left too much unread: nothing was posted
};

// Posts n >= 1 bytes in pieces. The caller counted SendPieces(n) sends with
// NetHelper::AddSendIO before it took any lock; what is not posted is uncounted here.
SendResult PostSendPieces(SHandle* handle, const char* bytes, uint32_t n, NetHelper* net,
                          const char* noBufsFormat);

// A completed send: the queued bytes and the pending count go down. Requires the lock.
void SendCompleted(SHandle* handle, SOverlapped* record);

}  // namespace Talvik
