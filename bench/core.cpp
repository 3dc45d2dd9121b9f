// Statements per second from the game's SQL sender to a counting logic database
// stand-in on loopback, beside the same frames encoded beforehand and sent by a bare
// Client::Send: what formatting, building the message and encoding it cost on the
// main thread. Printed as a ratio (target at least 0.7), never asserted.
#include <netinet/in.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

#include <cinttypes>
#include <cstdio>
#include <string>
#include <vector>

#include "framework/foundation/data.h"
#include "framework/foundation/serialize.h"
#include "framework/runtime/loop/main_thread.h"
#include "framework/runtime/loop/msg_sys.h"
#include "framework/runtime/net/client.h"
#include "framework/runtime/net/frame_cutter.h"
#include "framework/runtime/net/net_helper.h"
#include "game/core/peers/db_interface.h"
#include "tools/peers/logic_db_stand_in.h"

namespace {

constexpr int kStatements = 200000;
constexpr int kRounds = 3;

int FreePort() {
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size);
    close(fd);
    return ntohs(address.sin_port);
}

double Seconds() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

// The shape of the nine shared values' save: one keyed update of the Player row.
const char* const kSave =
    "update Player set level=%d,exp=%d,gold=%d,silver=%d,bindgold=%d,at=%d,attime=%" PRId64
    ",power=%d,dex=%d where playerid=%" PRId64;
const char* const kKey = "4_123456001_0";
constexpr int64_t kPlayer = 123456001;

struct Link {
    Talvik::MainThread loop;
    Talvik::MsgSys queue{&loop};
    Talvik::NetHelper net;
    Talvik::Client client{&net, &queue};
};

// Statements per second until the stand-in has counted every one of them.
// finish hands over whatever the sender still holds (ours keeps what passes its window).
template <class Send, class Finish>
double Measure(korvath_peers::LogicDbStandIn& peer, Send send, Finish finish) {
    const size_t before = peer.StatementCount();
    const double start = Seconds();
    for (int i = 0; i < kStatements; ++i) {
        send(i);
    }
    finish();
    if (!peer.WaitStatements(before + kStatements, 120)) {
        std::printf("the stand-in did not count every statement\n");
        return 0;
    }
    return kStatements / (Seconds() - start);
}

}  // namespace

int main() {
    korvath_peers::LogicDbStandIn peer;
    peer.SetRunStatements(false);
    peer.SetRecordLimit(0);  // counted only: the stand-in keeps no texts
    if (!peer.Start(FreePort())) {
        return 1;
    }
    Link link;
    link.net.Init();
    if (!link.client.Connect("127.0.0.1", peer.Port(), true)) {
        std::printf("no link to the stand-in\n");
        return 1;
    }
    DBInterface db(&link.client, &link.client, nullptr, nullptr);
    db.OnLinkUp();

    // The baseline's frames, made before its clock starts.
    std::vector<std::string> payloads;
    payloads.reserve(kStatements);
    std::vector<char> buffer(Talvik::kMaxFramePayload);
    char sql[512];
    for (int i = 0; i < kStatements; ++i) {
        std::snprintf(sql, sizeof sql, kSave, 30, i, 100 + i, 10000 + i, 50, 120,
                      static_cast<int64_t>(1420077600 + i), 100, 100, kPlayer);
        const Talvik::Data message = DBInterface::KeyMessage(kKey, 0, sql);
        const int n =
            Talvik::SSerialize::ToBinary_Helper(message, buffer.data(), Talvik::kMaxFramePayload);
        payloads.emplace_back(buffer.data(), static_cast<size_t>(n));
    }

    double ours = 0;
    double baseline = 0;
    for (int round = 0; round < kRounds; ++round) {
        const double o = Measure(
            peer,
            [&](int i) {
                db.ExecKey(kKey, 0, kSave, 30, i, 100 + i, 10000 + i, 50, 120,
                           static_cast<int64_t>(1420077600 + i), 100, 100, kPlayer);
            },
            [&] {
                // The server's main loop drains the backlog every 10 ms; here it goes at once.
                while (!db.Replay()) {
                }
            });
        const double b = Measure(
            peer,
            [&](int i) {
                link.client.Send(
                    DBInterface::QZ_DB_SQL_KEY, payloads[static_cast<size_t>(i)].data(),
                    static_cast<unsigned int>(payloads[static_cast<size_t>(i)].size()));
            },
            [] {});
        ours = o > ours ? o : ours;
        baseline = b > baseline ? b : baseline;
    }
    std::printf("DBInterface::ExecKey: %.0f statements/s\n", ours);
    std::printf("Client::Send of the same frames encoded beforehand: %.0f statements/s\n",
                baseline);
    if (baseline > 0) {
        std::printf(
            "ExecKey / pre-encoded send: %.3f (statements per second; target at least 0.7)\n",
            ours / baseline);
    }
    link.client.Close();
    peer.Stop();
    return 0;
}
