#pragma once
// The record of one posted operation: what to do (kind, buffer) and, once it has
// completed, what happened. The caller owns it; from its post until its completion
// the port uses it and the caller leaves it alone. A completed record may be posted
// again (the first receive of a connection reuses its accept or connect record).

#include <netinet/in.h>

#include <cstdint>

#include "framework/platform/unique_fd.h"

namespace Talvik::platform {

// Numbered as the network classes number their operations.
enum class IoKind : int32_t {
    kNone = 0,
    kRecv = 1,
    kSend = 2,
    kAccept = 3,
    kConnect = 4,
    kDisconnect = 5,
    kUser = 6,
};
inline constexpr int kIoKindCount = 7;

// The largest piece one send operation carries.
inline constexpr uint32_t kMaxSendBytes = 8192;

struct IoRecord {
    IoKind kind = IoKind::kNone;  // set by the post
    char* buffer = nullptr;       // receive: where bytes go; send: the bytes to write
    uint32_t length = 0;          // receive: room in buffer; send: 1 to kMaxSendBytes

    // Results, valid in the completion callback.
    int error = 0;       // errno of a failed operation; ECANCELED when closed
    UniqueFd accepted;   // accept: the new connection, for the caller to take
    sockaddr_in peer{};  // accept: its remote address

    // The port's own bookkeeping while the record is posted.
    uint32_t sent = 0;         // send: bytes already in the kernel
    IoRecord* next = nullptr;  // link in the handle's send or accept queue
};

}  // namespace Talvik::platform
