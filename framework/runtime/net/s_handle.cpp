/*
 * Builds the operation records, runs a handle through its life, and runs the pool of free handles.
 * A send record owns its own 8,192-byte copy; SetRecv turns a record into a receive over the
 * handle's buffer. A handle is opened with a fresh zeroed page, and a new socket only when asked.
 * Reset, under the handle's lock, returns it to zero before the pool lists it as free again.
 */
#include "framework/runtime/net/s_handle.h"

#include <cstdlib>
#include <cstring>
#include <new>

#include "framework/foundation/singleton.h"
#include "framework/platform/socket_options.h"
#include "framework/runtime/net/net_helper.h"
#include "framework/runtime/net/net_io.h"

namespace Talvik {

SOverlapped::SOverlapped(emIOType type, SHandle* handle) : type_(type), handle_(handle) {
    if (type == IO_SEND) {
        sendCopy_.reset(new char[kSendBytes]);
        buffer = sendCopy_.get();
    }
}

void SOverlapped::SetRecv(char* where, uint32_t room) {
    type_ = IO_RECV;
    buffer = where;
    length = room;
    accepted.Reset();
}

SHandle::SHandle(platform::CompletionPort* port) : port_(port) {}

SHandle::~SHandle() {
    port_->Close(this);
    DropStagedSends(this);  // no longer shared: no lock needed
    std::free(recvBuffer_);
}

int SHandle::Open(bool withSocket) {
    // A handle that already has a socket on the port keeps it; a failure is returned as an errno
    // value before the receive buffer is touched.
    if (withSocket && !IsAssociated()) {
        int error = 0;
        platform::UniqueFd fd = platform::CreateTcpSocket(&error);
        if (!fd.Valid()) {
            return error;
        }
        if (int associate = port_->Associate(this, std::move(fd))) {
            return associate;
        }
    }
    std::free(recvBuffer_);
    // When the zeroed page cannot be allocated, the call throws rather than returning an error
    // code.
    recvBuffer_ = static_cast<char*>(std::calloc(1, kPage));
    if (recvBuffer_ == nullptr) {
        throw std::bad_alloc();
    }
    pages_ = 1;
    held_ = 0;
    return 0;
}

void SHandle::Reset() {
    SLockHold hold(lock_);
    // Dropped while sendNet_ still points at the layer, because freeing each record uncounts it
    // there; nulling sendNet_ first would break that.
    DropStagedSends(this);
    sendNet_ = nullptr;
    postedSends_ = 0;
    state_ = HS_FREE;
    pending_ = 0;
    held_ = 0;
    owner_ = nullptr;
    peer_ = 0;
    id_ = 0;
    queuedBytes_ = 0;
    writtenBytes_ = 0;
    sendLimit_ = 0;
    searched_ = 0;
    std::free(recvBuffer_);
    recvBuffer_ = nullptr;
    pages_ = 0;
}

void SHandle::CloseSocket(bool abortive) {
    const int fd = Socket();
    if (fd < 0) {
        return;
    }
    if (abortive) {
        platform::SetAbortiveClose(fd);
    }
    port_->Close(this);
}

void SHandle::FitPages() {
    // 10,000 held bytes give 10,000/8,192+1 = 2 pages; exactly 8,192 held gives 2 as well, so the
    // next receive always has room.
    const uint32_t wanted = held_ / kPage + 1;
    if (wanted != pages_) {
        // realloc keeps the held bytes; large blocks move by remapping, not copying.
        auto* grown = static_cast<char*>(std::realloc(recvBuffer_, size_t{wanted} * kPage));
        if (grown == nullptr) {
            throw std::bad_alloc();
        }
        recvBuffer_ = grown;
        pages_ = wanted;
    }
    // With 10,000 held in 2 pages, the last 6,384 bytes are zeroed.
    std::memset(recvBuffer_ + held_, 0, size_t{pages_} * kPage - held_);
}

SHandlePool::SHandlePool() : SHandlePool(SSingleton<NetHelper>::Instance()) {}

SHandlePool::SHandlePool(NetHelper* net) : net_(net) {}

SHandlePool::~SHandlePool() {
    // The free handles are taken out under the lock but destroyed outside it, so closing their
    // sockets never happens while the pool's lock is held.
    std::deque<SHandle*> handles;
    {
        SLockHold hold(lock_);
        handles.swap(free_);
    }
    for (SHandle* handle : handles) {
        delete handle;
    }
}

SHandle* SHandlePool::Get() {
    SHandle* handle = nullptr;
    {
        SLockHold hold(lock_);
        if (!free_.empty()) {
            handle = free_.front();
            free_.pop_front();
        }
    }
    if (handle == nullptr) {
        handle = new SHandle(&net_->Port());
    }
    SLockHold hold(handle->HandleLock());
    // Without a socket, Open can only return 0 or throw, so its result is not checked.
    handle->Open(false);
    return handle;
}

void SHandlePool::Put(SHandle* handle) {
    // Reset takes and releases the handle's lock before the pool's lock is taken, so the two are
    // never held together.
    handle->Reset();
    SLockHold hold(lock_);
    free_.push_back(handle);
}

size_t SHandlePool::FreeCount() {
    SLockHold hold(lock_);
    return free_.size();
}

}  // namespace Talvik
