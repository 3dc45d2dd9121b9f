#pragma once
// The bots' load mode: many bots on a gate stand-in, each a client id with requests on the
// way, sent at a fixed rate or as fast as each bot's window allows, for the benchmark and
// the soak. Replies are counted, not kept: the LoadGate hands each one over once and
// forgets it, so a load of any length holds only the replies not yet read. The caller's
// one thread drives a load; the gate's loop thread only queues the replies.

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "framework/foundation/data.h"
#include "tools/peers/gate_stand_in.h"

namespace korvath_bots {

// A message to a client, as the load counts it.
struct LoadReply {
    unsigned client = 0;
    int fid = 0;
    int protocol = 0;
    int code = -1;         // the reply's "code", -1 when it has none
    int64_t playerid = 0;  // a login reply's player
};

// A gate stand-in whose messages to clients (2) go to TakeReplies instead of its record;
// every other frame (the registration, kills) is recorded as the stand-in records it.
class LoadGate : public korvath_peers::GateStandIn {
  public:
    ~LoadGate() override;

    // Moves the replies come since the last call into *out (emptied first), waiting up
    // to the milliseconds when none has come.
    void TakeReplies(std::vector<LoadReply>* out, int waitMilliseconds);

    // Client messages, sent in order in one pass of the gate's loop: a load's sends then
    // cost the bots one hand-over to that thread, not one each. false when no link is up.
    struct ClientMsg {
        unsigned client = 0;
        int fid = 0;
        int protocol = 0;
        const Talvik::Data* d = nullptr;  // the caller's, until the call returns
    };
    bool SendClientMsgs(const std::vector<ClientMsg>& messages);

  protected:
    void OnFrame(int id, Talvik::Data& data, unsigned int link) override;

  private:
    std::mutex repliesLock_;
    std::condition_variable arrived_;
    std::vector<LoadReply> replies_;  // guarded by repliesLock_
};

// One request of a load and the kind of its reply.
struct LoadRequest {
    std::string name;
    int fid = 0;
    int protocol = 0;
    Talvik::Data d;
    int answer = 0;
};

// The cheap requests of a logged-in player, sent in turn: the material list, the
// adventure state and the notice list.
std::vector<LoadRequest> CheapMix();

struct LoadCounts {
    uint64_t sent = 0;
    uint64_t answered = 0;
    uint64_t failed = 0;  // refused (a reply with a code other than 0) or not answered in time
    double seconds = 0;   // from the first send to the last reply or time-out

    double PerSecond() const { return seconds > 0 ? static_cast<double>(answered) / seconds : 0; }
};

// Logins of new players, `bots` at a time: each bot logs in one player after another,
// as a new client id (firstClient, firstClient + 1, ...) with account key keyBase plus
// its client id. With echo the answer is the request's own kind (the echo peer).
struct LoginPlan {
    int bots = 1;
    int logins = 1;
    unsigned firstClient = 1;
    int64_t keyBase = 1000000;
    int zone = 1;
    bool echo = false;
    int replySeconds = 30;
    // Called about every 100 milliseconds, on the caller's thread, while the logins run.
    std::function<void()> tick;
};

// The player ids of the logins answered go to *players when given.
LoadCounts LogIn(LoadGate& gate, const LoginPlan& plan, std::vector<int64_t>* players = nullptr);

// The clients a LogIn of the plan logged in.
std::vector<unsigned> Clients(const LoginPlan& plan);

struct LoadOptions {
    std::vector<unsigned> clients;  // the bots: client ids logged in before
    std::vector<LoadRequest> mix;   // sent in turn by each bot
    double rate = 0;                // requests a second over all bots; 0: as the windows allow
    int window = 1;                 // requests a bot has on the way at most
    double seconds = 2;             // of sending; then the replies on the way are awaited
    bool echo = false;              // the answer is the request's own kind (the echo peer)
    int replySeconds = 20;          // a request unanswered for longer has failed
    // Called about every 100 milliseconds, on the caller's thread, with the counts so far
    // (seconds: since the first send), while the load runs.
    std::function<void(const LoadCounts&)> tick;
};

LoadCounts RunLoad(LoadGate& gate, const LoadOptions& options);

// "load: 3 bots, 2.0 s, sent 812, answered 812, failed 0, 406 requests/s".
std::string LoadLine(int bots, const LoadCounts& counts);

}  // namespace korvath_bots
