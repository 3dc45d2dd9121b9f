#pragma once
// A listener that writes down every call the main loop makes, in order, so tests can
// compare what was handed on. Main thread only, like every listener.

#include <functional>
#include <string>
#include <vector>

#include "framework/foundation/data.h"
#include "framework/runtime/loop/listener.h"

namespace korvath_test {

struct ListenerCall {
    std::string what;  // the operation's name without "On": "ClientSVar", "Stop", ...
    int id = 0;        // frame id, job id
    int callerId = 0;
    int code = 0;  // job error code
    unsigned int connectionId = 0;
    const void* owner = nullptr;
    Talvik::Data data;
    std::string bytes;  // request or reply bytes
    bool nullBytes = false;

    static ListenerCall Named(std::string what, const void* owner = nullptr);
    void SetBytes(const char* text, int length);
};

class RecordingListener : public Talvik::Listener {
  public:
    RecordingListener(Talvik::KongZhiTai* console, Talvik::MainThread* loop)
        : Listener(console, loop) {}

    // Runs after each call is written down (to stop the loop, remove messages, ...).
    std::function<void(const ListenerCall&)> after;
    std::vector<ListenerCall> calls;

    void Start() override;
    void Stop() override;
    void OnServerSVar(int id, Talvik::Data& data, unsigned int connectionId,
                      Talvik::Server* server) override;
    void OnServerBinary(int id, const char* bytes, int length, unsigned int connectionId,
                        Talvik::Server* server) override;
    void OnServerConnect(unsigned int connectionId, Talvik::Server* server) override;
    void OnServerClose(unsigned int connectionId, Talvik::Server* server) override;
    void OnClientSVar(int id, Talvik::Data& data, Talvik::Client* client) override;
    void OnClientBinary(int id, const char* bytes, int length, Talvik::Client* client) override;
    void OnClientConnect(Talvik::Client* client) override;
    void OnClientFaild(Talvik::Client* client) override;
    void OnClientClose(Talvik::Client* client) override;
    void OnHttpServer(const char* request, int length, unsigned int connectionId,
                      Talvik::HttpServer* server) override;
    void OnThreadFunResult(int funId, int callerId, Talvik::Data userData, const char* reply,
                           int length) override;
    void OnThreadFunError(int funId, int callerId, Talvik::Data userData, int error) override;

    std::vector<std::string> Names() const;

  private:
    void Record(ListenerCall call);
};

}  // namespace korvath_test
