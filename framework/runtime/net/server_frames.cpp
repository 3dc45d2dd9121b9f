// Server: the frame on accepted connections, and the optional UTF-8 conversion.
#include <cstring>
#include <string>
#include <vector>

#include "framework/foundation/code_page.h"
#include "framework/foundation/data.h"
#include "framework/foundation/print_sys.h"
#include "framework/foundation/serialize.h"
#include "framework/foundation/singleton.h"
#include "framework/foundation/tools.h"
#include "framework/runtime/loop/main_thread.h"
#include "framework/runtime/loop/msg_sys.h"
#include "framework/runtime/net/frame_cutter.h"
#include "framework/runtime/net/s_buffer.h"
#include "framework/runtime/net/server.h"

namespace Talvik {

namespace {

// Applies convert to every string of the value, keys included. A table whose keys
// change is rebuilt (a key that becomes equal to an earlier one is dropped).
template <class Convert>
void WalkStrings(Data& data, const Convert& convert) {
    if (data.IsString()) {
        data = convert(data.ToString());
        return;
    }
    if (!data.IsTable()) {
        return;
    }
    // The first pass converts the values in place and notes whether any key is a string. Keys are
    // converted only on copies in the rebuild, because changing a key in place could break the
    // table's ordering.
    const int count = data.GetNum();
    bool keysChange = false;
    for (int i = 0; i < count; ++i) {
        WalkStrings(*data.GetValue(i), convert);
        keysChange = keysChange || data.GetKey(i)->IsString();
    }
    if (!keysChange) {
        return;
    }
    // Keys are copied and converted, and values are moved out of the old table. When Insert
    // refuses a converted key equal to an earlier one, that later pair is freed, so the first pair
    // wins.
    Data rebuilt;
    rebuilt.SetType(DATA_TABLE);
    for (int i = 0; i < count; ++i) {
        auto* key = new Data(*data.GetKey(i));
        WalkStrings(*key, convert);
        auto* value = new Data(std::move(*data.GetValue(i)));
        if (!rebuilt.Insert(key, value)) {
            delete key;
            delete value;
        }
    }
    data = std::move(rebuilt);
}

}  // namespace

Server::Server() {
    WireCloseRequests();
}

Server::Server(NetHelper* net, SHandlePool* pool, MsgSys* queue) : _Server(net, pool, queue) {
    WireCloseRequests();
}

Server::~Server() {
    // While this object is still a Server: no worker may reach a half-destroyed one.
    CloseAll();
}

void Server::WireCloseRequests() {
    // Installed on the queue's loop each time a Server is built; a null server pointer is ignored.
    queue_->Loop()->SetCloseRequestHandler([](Server* server, unsigned int id) {
        if (server != nullptr) {
            server->CloseHandle(id);
        }
    });
}

uint32_t Server::BuildFrame(unsigned int msgid, const void* bytes, unsigned int n) {
    // Compared without adding to n, so a size near 2^32 cannot wrap past the check.
    if (n > kMaxFramePayload) {
        SSingleton<PrintSys>::Instance()->SASSERT("Server::Send 发送数据超过MAX_SIZE");
    }
    // The frame is built in the network layer's shared send buffer, so it must be sent before
    // another frame is built there. Example: n = 10 gives a total of 10 + kFrameHeaderSize.
    char* frame = net_->GetSendBuffer();
    WriteFrameHeader(frame, msgid, n);
    if (n != 0 && bytes != nullptr) {
        std::memcpy(frame + kFrameHeaderSize, bytes, n);
    }
    return n + kFrameHeaderSize;
}

uint32_t Server::BuildDataFrame(unsigned int msgid, const Data* data) {
    char* frame = net_->GetSendBuffer();
    uint32_t payload = 0;
    if (data != nullptr) {
        // When UTF-8 is on, a copy is converted so the caller's Data stays unchanged.
        // Serialization writes after the header and is bounded by kMaxFramePayload. A null data
        // gives a header-only frame with payload 0.
        if (utf8_ != 0) {
            Data copy(*data);
            ToUtf8(copy);
            payload = static_cast<uint32_t>(
                SSerialize::ToBinary_Helper(copy, frame + kFrameHeaderSize, kMaxFramePayload));
        } else {
            payload = static_cast<uint32_t>(
                SSerialize::ToBinary_Helper(*data, frame + kFrameHeaderSize, kMaxFramePayload));
        }
    }
    WriteFrameHeader(frame, msgid, payload);
    return payload + kFrameHeaderSize;
}

void Server::Send(unsigned int msgid, const void* bytes, unsigned int n, unsigned int id) {
    const uint32_t total = BuildFrame(msgid, bytes, n);
    _Server::Send(net_->GetSendBuffer(), total, id);
}

void Server::Send(unsigned int msgid, const void* bytes, unsigned int n,
                  const std::vector<unsigned int>& ids) {
    // With no ids, no frame is built, so the size assertion is not reached either.
    if (ids.empty()) {
        return;
    }
    const uint32_t total = BuildFrame(msgid, bytes, n);
    // One frame is built once and sent to each id; _Server::Send skips any id that is not
    // connected.
    for (unsigned int id : ids) {
        _Server::Send(net_->GetSendBuffer(), total, id);
    }
}

void Server::Send(const SBuffer& buffer, unsigned int id) {
    Send(static_cast<unsigned int>(buffer.GetId()), buffer.GetData(), buffer.GetLength(), id);
}

void Server::Send(const SBuffer& buffer, const std::vector<unsigned int>& ids) {
    Send(static_cast<unsigned int>(buffer.GetId()), buffer.GetData(), buffer.GetLength(), ids);
}

void Server::SendData(unsigned int msgid, const Data* data, unsigned int id) {
    const uint32_t total = BuildDataFrame(msgid, data);
    _Server::Send(net_->GetSendBuffer(), total, id);
}

void Server::SendData(unsigned int msgid, const Data* data, const std::vector<unsigned int>& ids) {
    // Unlike the framed Send for a list, an empty list still builds the frame.
    const uint32_t total = BuildDataFrame(msgid, data);
    for (unsigned int id : ids) {
        _Server::Send(net_->GetSendBuffer(), total, id);
    }
}

void Server::OnConnect(unsigned int id) {
    // Runs with no lock held and only queues a message; the main loop handles the connect.
    queue_->AddServerConnectMsg(id, this);
}

void Server::OnClose(unsigned int id) {
    queue_->AddServerCloseMsg(id, this);
}

void Server::OnRecv(SHandle* handle) {
    // The frames of one receive reach the queue together, under one lock; each is
    // decoded straight into its message.
    thread_local std::vector<SMsg*> batch;
    // Read while the caller holds the handle's lock, so every message of this receive carries the
    // same connection id.
    const unsigned int connection = handle->id_;
    uint32_t badLength = 0;
    const CutResult result =
        CutFrames(handle->recvBuffer_, &handle->held_, &badLength,
                  [this, connection](uint32_t id, const char* payload, uint32_t length) {
                      auto* msg = new SServerSVarMsg;
                      // A payload that does not decode is dropped with a print. Returning true
                      // lets the later frames in the buffer still be cut.
                      if (!SSerialize::FromBinary(msg->data_, payload, length)) {
                          delete msg;
                          SSingleton<PrintSys>::Instance()->Print("Server::OnRecv Data格式不正确");
                          return true;
                      }
                      if (utf8_ != 0) {
                          ToAnsi(msg->data_);
                      }
                      msg->id_ = static_cast<int>(id);
                      msg->connectionId_ = connection;
                      msg->server_ = this;
                      batch.push_back(msg);
                      return true;
                  });
    // All messages decoded from this receive are handed to the queue in one call, after cutting
    // ends.
    queue_->PushAll(batch);
    // A frame with an impossible length ends the connection. The frames before it have already
    // been queued, and the close notification follows later.
    if (result == CutResult::kBadLength) {
        CloseHandle(connection);
    }
}

void Server::ToUtf8(Data& data) {
    WalkStrings(data, [](const std::string& text) { return AnsiToUtf8(text.c_str()); });
}

void Server::ToAnsi(Data& data) {
    WalkStrings(data, [](const std::string& text) {
        std::string ansi = Utf8ToAnsi(text.c_str());
        // A converted string that is not valid GBK is passed through CutGBK before it is kept.
        return Tools::IsGBK(ansi.c_str()) ? ansi : Tools::CutGBK(ansi.c_str());
    });
}

}  // namespace Talvik
