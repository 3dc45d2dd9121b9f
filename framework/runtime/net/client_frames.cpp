// Client: the frame on an outgoing link.
#include <time.h>

#include <cstring>
#include <vector>

#include "framework/foundation/data.h"
#include "framework/foundation/print_sys.h"
#include "framework/foundation/serialize.h"
#include "framework/foundation/singleton.h"
#include "framework/runtime/loop/msg_sys.h"
#include "framework/runtime/net/client.h"
#include "framework/runtime/net/frame_cutter.h"
#include "framework/runtime/net/s_buffer.h"

namespace Talvik {

Client::~Client() {
    // While this object is still a Client: no worker may reach a half-destroyed one.
    Shutdown();
}

bool Client::Send(unsigned int id, const void* bytes, unsigned int n) {
    // Compared without adding to n, so a size near 2^32 cannot wrap past the check.
    if (n > kMaxFramePayload) {
        SSingleton<PrintSys>::Instance()->SASSERT("Client::Send 发送数据超过MAX_SIZE");
    }
    char* frame = net_->GetSendBuffer();
    WriteFrameHeader(frame, id, n);
    if (n != 0 && bytes != nullptr) {
        std::memcpy(frame + kFrameHeaderSize, bytes, n);
    }
    return _Client::Send(frame, n + kFrameHeaderSize);
}

bool Client::Send(const SBuffer& buffer) {
    return Send(static_cast<unsigned int>(buffer.GetId()), buffer.GetData(), buffer.GetLength());
}

bool Client::SendData(unsigned int id, const Data* data) {
    char* frame = net_->GetSendBuffer();
    uint32_t payload = 0;
    if (data != nullptr) {
        payload = static_cast<uint32_t>(
            SSerialize::ToBinary_Helper(*data, frame + kFrameHeaderSize, kMaxFramePayload));
    }
    WriteFrameHeader(frame, id, payload);
    return _Client::Send(frame, payload + kFrameHeaderSize);
}

void Client::Quit() {
    Send(kCloseRequestId, nullptr, 0);
    while (IsConnect()) {
        timespec pause{0, 1000000};
        nanosleep(&pause, nullptr);
    }
}

void Client::OnConnect() {
    queue_->AddClientConnectMsg(this);
}

void Client::OnClose() {
    queue_->AddClientCloseMsg(this);
}

void Client::OnFaild() {
    queue_->AddClientFaildMsg(this);
}

void Client::OnRecv(SHandle* handle) {
    // The frames of one receive reach the queue together, under one lock.
    thread_local std::vector<SMsg*> batch;
    uint32_t badLength = 0;
    const CutResult result = CutFrames(
        handle->recvBuffer_, &handle->held_, &badLength,
        [this](uint32_t id, const char* payload, uint32_t length) {
            if (SMsg* msg = MsgSys::NewClientSVarMsg(static_cast<int>(id), payload, length, this)) {
                batch.push_back(msg);
            }
            return true;
        });
    queue_->PushAll(batch);
    if (result == CutResult::kBadLength) {
        // Closed here, under the handle's lock only: the client's lock comes first in
        // the lock order, so it is not taken. The receive is not posted again.
        CloseLinkLocked(handle, true);
        SSingleton<PrintSys>::Instance()->Print("Client::OnRecv 包长错误,nSize=%d",
                                                static_cast<int>(badLength));
    }
}

}  // namespace Talvik
