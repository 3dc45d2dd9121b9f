/*
 * Copies outside bytes into messages and finds the connection object a message names, reading the
 * message as the class its type number belongs to.
 */
#include "framework/runtime/loop/s_msg.h"

#include <cstring>

namespace Talvik {

SBytes::SBytes(const char* bytes, int length) {
    // A null pointer or a length of 0 or less leaves the copy empty: Get returns null and Length
    // returns 0.
    if (bytes == nullptr || length <= 0)
        return;
    // One byte more than the length holds the trailing NUL (length 5 allocates 6). Widening to
    // size_t before adding 1 keeps a length of INT_MAX from overflowing.
    bytes_.reset(new char[static_cast<size_t>(length) + 1]);
    std::memcpy(bytes_.get(), bytes, static_cast<size_t>(length));
    bytes_[length] = '\0';
    length_ = length;
}

const void* SMsg::Owner() const {
    // Each static_cast is sound only because each type number belongs to exactly one class. A new
    // type with an owner needs its own case here, or its owner reads as null.
    switch (type_) {
        case MSG_SERVER_SVAR:
            return static_cast<const SServerSVarMsg*>(this)->server_;
        case MSG_SERVER_CONNECT:
            return static_cast<const SServerConnectMsg*>(this)->server_;
        // A server-close message names its server as a connect does; leaving it queued
        // for a closed server would hand the listener a dead pointer.
        case MSG_SERVER_CLOSE:
            return static_cast<const SServerCloseMsg*>(this)->server_;
        case MSG_CLIENT_SVAR:
            return static_cast<const SClientSVarMsg*>(this)->client_;
        case MSG_CLIENT_CONNECT:
            return static_cast<const SClientConnectMsg*>(this)->client_;
        case MSG_CLIENT_FAILD:
            return static_cast<const SClientFaildMsg*>(this)->client_;
        case MSG_CLIENT_CLOSE:
            return static_cast<const SClientCloseMsg*>(this)->client_;
        case MSG_HTTP_SERVER:
            return static_cast<const SHttpServerMsg*>(this)->server_;
        case MSG_SERVER_BINARY:
            return static_cast<const SServerBinaryMsg*>(this)->server_;
        case MSG_CLIENT_BINARY:
            return static_cast<const SClientBinaryMsg*>(this)->client_;
        // Job results, job errors and commands name no connection.
        default:
            return nullptr;
    }
}

}  // namespace Talvik
