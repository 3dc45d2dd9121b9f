// A program that brings the runtime up and down the way the server does, owning what a
// game owns: one connected peer link (a Client singleton) and one started HTTP listener
// (the HttpServer singleton). Its first input line names the peer's port and the
// listener's port; the console reads the rest ("quit"). At "quit" the handler queues
// frames for the peer, as the game's save does, and the program then stops in the
// server's order: console, job pool, network layer, and returns.
#include <unistd.h>

#include <cstdio>
#include <string>

#include "framework/foundation/singleton.h"
#include "framework/runtime/loop/fun_sys.h"
#include "framework/runtime/loop/kong_zhi_tai.h"
#include "framework/runtime/loop/listener.h"
#include "framework/runtime/loop/main_thread.h"
#include "framework/runtime/loop/msg_sys.h"
#include "framework/runtime/loop/s_timer.h"
#include "framework/runtime/net/client.h"
#include "framework/runtime/net/http_server.h"
#include "framework/runtime/net/net_helper.h"
#include "framework/runtime/net/s_handle.h"

namespace {

// The frames the save queues: more than the peer's small receive buffer takes at once,
// so part of them is likely still on its way when the loop ends.
constexpr int kSavedFrames = 20;
constexpr unsigned int kSavedFrameBytes = 60000;

// One line read byte by byte, so the rest of the input stays for the console.
std::string ReadLine() {
    std::string line;
    char byte = 0;
    while (read(STDIN_FILENO, &byte, 1) == 1 && byte != '\n') {
        line += byte;
    }
    return line;
}

class SavingListener : public Talvik::Listener {
  public:
    void Stop() override {
        Talvik::Client* peer = Talvik::SSingleton<Talvik::Client>::Instance();
        std::string payload(kSavedFrameBytes, '\0');
        for (int i = 0; i < kSavedFrames; ++i) {
            for (size_t j = 0; j < payload.size(); ++j) {
                payload[j] = static_cast<char>(i + j);
            }
            peer->Send(static_cast<unsigned int>(i), payload.data(), kSavedFrameBytes);
        }
    }
};

}  // namespace

int main() {
    int peerPort = 0;
    int httpPort = 0;
    if (std::sscanf(ReadLine().c_str(), "%d %d", &peerPort, &httpPort) != 2) {
        return 2;
    }
    Talvik::KongZhiTai* console = Talvik::SSingleton<Talvik::KongZhiTai>::Instance();
    Talvik::SSingleton<Talvik::MsgSys>::Instance();
    Talvik::SSingleton<Talvik::NetHelper>::Instance()->Init();
    Talvik::SSingleton<Talvik::SHandlePool>::Instance();
    Talvik::SSingleton<Talvik::FunSys>::Instance()->Start();
    Talvik::SSingleton<Talvik::STimer>::Instance();
    Talvik::Listener* listener = Talvik::SSingleton<SavingListener>::Instance();
    Talvik::HttpServer* http = Talvik::SSingleton<Talvik::HttpServer>::Instance();
    http->SetBindAddress("127.0.0.1");
    http->Start(httpPort, 16, 4);
    if (!Talvik::SSingleton<Talvik::Client>::Instance()->Connect("127.0.0.1", peerPort, true)) {
        return 3;
    }
    console->StartThread(true, 0);
    Talvik::SSingleton<Talvik::MainThread>::Instance()->Run(listener);
    console->StopThread();
    Talvik::SSingleton<Talvik::FunSys>::Instance()->Stop();
    Talvik::SSingleton<Talvik::NetHelper>::Instance()->Stop();
    return 0;
}
