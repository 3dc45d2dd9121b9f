#pragma once
// The events that reach the main thread through the message queue, one class per type
// number. A message is made by a producer thread, belongs to the queue while queued and
// to the main loop once taken; it is never shared, so it has no lock.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "framework/foundation/data.h"

namespace Talvik {

class Server;
class Client;
class HttpServer;
class SCmdBind;

enum emMsgType {
    MSG_SERVER_SVAR = 0,
    MSG_SERVER_CONNECT = 1,
    MSG_SERVER_CLOSE = 2,
    MSG_CLIENT_SVAR = 3,
    MSG_CLIENT_CONNECT = 4,
    MSG_CLIENT_FAILD = 5,
    MSG_CLIENT_CLOSE = 6,
    MSG_HTTP_SERVER = 7,
    MSG_THREAD_FUN_RESULT = 8,
    MSG_THREAD_FUN_ERROR = 9,
    MSG_COMMAND = 10,
    // Raw bytes carry type numbers of their own: under the data messages' numbers the
    // main loop would read them as decoded frames.
    MSG_SERVER_BINARY = 11,
    MSG_CLIENT_BINARY = 12,
};

// An owned copy of outside bytes with a NUL after the last one; empty (null) for a
// length of 0 or less.
class SBytes {
  public:
    SBytes() = default;
    SBytes(const char* bytes, int length);

    const char* Get() const { return bytes_.get(); }
    int Length() const { return length_; }

  private:
    std::unique_ptr<char[]> bytes_;
    int length_ = 0;
};

// Type numbers 0 to 12 belong to the classes below: the main loop and the owner search
// read a message as the class of its type.
class SMsg {
  public:
    SMsg(const SMsg&) = delete;
    SMsg& operator=(const SMsg&) = delete;
    virtual ~SMsg() = default;

    int GetType() const { return type_; }
    // The connection object that posted the message, or null for messages that name
    // none (job results, job errors, commands).
    const void* Owner() const;

  protected:
    explicit SMsg(int type) : type_(type) {}

  private:
    int type_;
};

class SServerSVarMsg : public SMsg {
  public:
    SServerSVarMsg() : SMsg(MSG_SERVER_SVAR) {}
    int id_ = 0;
    Data data_;
    unsigned int connectionId_ = 0;
    Server* server_ = nullptr;
};

class SServerConnectMsg : public SMsg {
  public:
    SServerConnectMsg() : SMsg(MSG_SERVER_CONNECT) {}
    unsigned int connectionId_ = 0;
    Server* server_ = nullptr;
};

class SServerCloseMsg : public SMsg {
  public:
    SServerCloseMsg() : SMsg(MSG_SERVER_CLOSE) {}
    unsigned int connectionId_ = 0;
    Server* server_ = nullptr;
};

class SClientSVarMsg : public SMsg {
  public:
    SClientSVarMsg() : SMsg(MSG_CLIENT_SVAR) {}
    int id_ = 0;
    Data data_;
    Client* client_ = nullptr;
};

class SClientConnectMsg : public SMsg {
  public:
    SClientConnectMsg() : SMsg(MSG_CLIENT_CONNECT) {}
    Client* client_ = nullptr;
};

class SClientFaildMsg : public SMsg {
  public:
    SClientFaildMsg() : SMsg(MSG_CLIENT_FAILD) {}
    Client* client_ = nullptr;
};

class SClientCloseMsg : public SMsg {
  public:
    SClientCloseMsg() : SMsg(MSG_CLIENT_CLOSE) {}
    Client* client_ = nullptr;
};

class SHttpServerMsg : public SMsg {
  public:
    SHttpServerMsg() : SMsg(MSG_HTTP_SERVER) {}
    SBytes request_;
    unsigned int connectionId_ = 0;
    HttpServer* server_ = nullptr;
};

class SThreadFunResultMsg : public SMsg {
  public:
    SThreadFunResultMsg() : SMsg(MSG_THREAD_FUN_RESULT) {}
    SBytes reply_;
    int funId_ = 0;
    int callerId_ = 0;
    Data userData_;
};

class SThreadFunErrorMsg : public SMsg {
  public:
    SThreadFunErrorMsg() : SMsg(MSG_THREAD_FUN_ERROR) {}
    int funId_ = 0;
    int callerId_ = 0;
    int error_ = 0;
    Data userData_;
};

// A frame's payload as it came, undecoded. Nothing in the framework queues these yet.
class SServerBinaryMsg : public SMsg {
  public:
    SServerBinaryMsg() : SMsg(MSG_SERVER_BINARY) {}
    int id_ = 0;
    SBytes bytes_;
    unsigned int connectionId_ = 0;
    Server* server_ = nullptr;
};

class SClientBinaryMsg : public SMsg {
  public:
    SClientBinaryMsg() : SMsg(MSG_CLIENT_BINARY) {}
    int id_ = 0;
    SBytes bytes_;
    Client* client_ = nullptr;
};

class SCommandMsg : public SMsg {
  public:
    SCommandMsg() : SMsg(MSG_COMMAND) {}
    SCmdBind* bind_ = nullptr;  // not owned: it stays with its registered command
    std::vector<std::string> words_;
};

}  // namespace Talvik
