#include "framework/foundation/serialize.h"
#include "framework/runtime/loop/msg_sys.h"

namespace Talvik {

SMsg* MsgSys::NewClientSVarMsg(int id, const char* payload, unsigned int length, Client* client) {
    auto* msg = new SClientSVarMsg;
    msg->id_ = id;
    msg->client_ = client;
    if (length != 0 && !SSerialize::FromBinary(msg->data_, payload, length)) {
        // A frame that does not decode is the peer's fault: it is dropped, not queued.
        delete msg;
        return nullptr;
    }
    return msg;
}

void MsgSys::AddClientSVarMsg(int id, const char* payload, unsigned int length, Client* client) {
    if (SMsg* msg = NewClientSVarMsg(id, payload, length, client))
        Push(msg);
}

}  // namespace Talvik
