/*
 * Drives load through LoadGate, a gate that queues the replies meant for clients under a lock as
 * they arrive in OnFrame. The caller's thread sends batches with SendClientMsgs and drains the
 * queue with TakeReplies. LogIn keeps up to plan.bots logins in flight over a range of client ids.
 * RunLoad keeps each client's window of requests full, cycling through a mix, optionally at a set
 * rate. Both count requests sent, answered and failed, expire requests that go unanswered, and
 * call a tick about every 100 ms. LoadLine formats the counts.
 */
#include "tools/bots/bot_load.h"

#include <time.h>

#include <cstdio>
#include <deque>
#include <unordered_map>
#include <utility>

#include "framework/runtime/net/server.h"
#include "tools/bots/bot.h"

namespace korvath_bots {

namespace {

constexpr int kClientMsg = 1;  // the gate's frame of a client's message
constexpr int kToClient = 2;   // the gate's frame of a message to a client
constexpr int kNotice = 9;
// The longest single wait for replies, and the interval between ticks and expiry passes.
constexpr int kTickMs = 100;

int64_t NowUs() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<int64_t>(now.tv_sec) * 1000000 + now.tv_nsec / 1000;
}

// A request on the way: the reply it waits for and when it left.
struct Pending {
    int fid = 0;
    // The reply kind expected: either the request's own protocol, when echoing, or its answer.
    int answer = 0;
    int64_t sentUs = 0;
};

// Takes the pending request the reply answers; false when it answers none (a push).
bool TakeAnswered(std::deque<Pending>* pending, const LoadReply& reply) {
    // Replies are matched by kind, not by request, so a reply takes the oldest pending request of
    // that (fid, answer).
    for (auto it = pending->begin(); it != pending->end(); ++it) {
        if (it->fid == reply.fid && it->answer == reply.protocol) {
            pending->erase(it);
            return true;
        }
    }
    return false;
}

// Drops the requests older than the limit; how many.
uint64_t Expire(std::deque<Pending>* pending, int64_t now, int64_t limitUs) {
    uint64_t expired = 0;
    // The front is the oldest entry because requests are appended in send order, so expiry stops
    // at the first entry still within the limit.
    while (!pending->empty() && now - pending->front().sentUs > limitUs) {
        pending->pop_front();
        ++expired;
    }
    return expired;
}

}  // namespace

LoadGate::~LoadGate() {
    // The loop must end while this part of the object still takes its frames.
    Stop();
}

void LoadGate::TakeReplies(std::vector<LoadReply>* out, int waitMilliseconds) {
    out->clear();
    std::unique_lock<std::mutex> hold(repliesLock_);
    // The wait happens only when nothing is queued and a wait was asked for. The predicate guards
    // against spurious wakeups and ends the wait as soon as a reply is queued.
    if (replies_.empty() && waitMilliseconds > 0)
        arrived_.wait_for(hold, std::chrono::milliseconds(waitMilliseconds),
                          [this] { return !replies_.empty(); });
    // out was cleared above, so after the swap the queue is empty and the caller has every reply
    // that was queued.
    out->swap(replies_);
}

bool LoadGate::SendClientMsgs(const std::vector<ClientMsg>& messages) {
    if (messages.empty())
        return true;
    // Stays false unless the call ran and a link existed, so a missing link fails the whole batch.
    bool sent = false;
    Call([&] {
        if (LinkIds().empty())
            return;
        // Every message goes over the link with the largest id.
        const unsigned int link = *LinkIds().rbegin();
        auto* server = static_cast<Talvik::Server*>(Listening());
        // One frame is reused for every message; each of its four fields is overwritten each time,
        // and a null d is sent as an empty Data.
        Talvik::Data frame;
        for (const ClientMsg& message : messages) {
            frame["id"] = message.client;
            frame["fid"] = message.fid;
            frame["protocol"] = message.protocol;
            frame["d"] = message.d != nullptr ? *message.d : Talvik::Data();
            server->SendData(kClientMsg, &frame, link);
        }
        sent = true;
    });
    return sent;
}

void LoadGate::OnFrame(int id, Talvik::Data& data, unsigned int link) {
    // Frames other than replies to clients keep the base gate's handling.
    if (id != kToClient) {
        GateStandIn::OnFrame(id, data, link);
        return;
    }
    LoadReply reply;
    reply.client = data["id"].ToUInt();
    reply.fid = data["fid"].ToInt();
    reply.protocol = data["protocol"].ToInt();
    if (data.HaveKey("d")) {
        Talvik::Data& d = data["d"];
        if (d.IsTable() && d.HaveKey("code"))
            reply.code = d["code"].ToInt();
        // The player id is taken only from a login reply that has "info" with "playerid".
        if (reply.fid == kLogin && d.IsTable() && d.HaveKey("info") && d["info"].IsTable() &&
            d["info"].HaveKey("playerid"))
            reply.playerid = d["info"]["playerid"].ToNumber();
    }
    {
        std::lock_guard<std::mutex> hold(repliesLock_);
        replies_.push_back(reply);
    }
    // Notified after the lock is released, so the woken TakeReplies can take the lock without
    // waiting on this thread.
    arrived_.notify_one();
}

// Three requests using the default protocol, each answered by kind 1. Only the material list sends
// data: type 2.
std::vector<LoadRequest> CheapMix() {
    std::vector<LoadRequest> mix(3);
    mix[0].name = "material list";
    mix[0].fid = kMaterial;
    mix[0].d["type"] = 2;
    mix[0].answer = 1;
    mix[1].name = "adventure state";
    mix[1].fid = kAdventure;
    mix[1].answer = 1;
    mix[2].name = "notice list";
    mix[2].fid = kNotice;
    mix[2].answer = 1;
    return mix;
}

std::vector<unsigned> Clients(const LoginPlan& plan) {
    std::vector<unsigned> clients;
    // For example, firstClient 100 with 3 logins gives clients 100, 101 and 102.
    for (int i = 0; i < plan.logins; ++i)
        clients.push_back(plan.firstClient + static_cast<unsigned>(i));
    return clients;
}

LoadCounts LogIn(LoadGate& gate, const LoginPlan& plan, std::vector<int64_t>* players) {
    LoadCounts counts;
    // When echoing, the reply has the request's own kind 0.
    const int answer = plan.echo ? 0 : 1;
    const int64_t limitUs = int64_t{plan.replySeconds} * 1000000;
    // The client each bot is logging in now, and since when.
    std::unordered_map<unsigned, int64_t> onTheWay;
    unsigned next = plan.firstClient;
    // Logins use the clients in [firstClient, end), each client once.
    const unsigned end = plan.firstClient + static_cast<unsigned>(plan.logins);
    std::vector<unsigned> clients;
    std::vector<Talvik::Data> requests;
    std::vector<LoadGate::ClientMsg> batch;
    // Each bot takes the next login once its last one was answered, refused or given up.
    auto refill = [&] {
        clients.clear();
        requests.clear();
        batch.clear();
        const int64_t now = NowUs();
        while (onTheWay.size() < static_cast<size_t>(plan.bots) && next < end) {
            const unsigned client = next++;
            Talvik::Data request;
            // For example, keyBase 1000 and client 5 give key "1005".
            request["key"] = std::to_string(plan.keyBase + client);
            request["yuanshiquhao"] = plan.zone;
            clients.push_back(client);
            requests.push_back(std::move(request));
            onTheWay[client] = now;
        }
        // The batch points into requests, complete now.
        for (size_t i = 0; i < clients.size(); ++i)
            batch.push_back({clients[i], kLogin, 0, &requests[i]});
        counts.sent += batch.size();
        // An empty batch counts as sent, so a refill with nothing to add costs nothing. On
        // failure, every login in the batch counts as failed and is forgotten.
        if (!gate.SendClientMsgs(batch)) {
            counts.failed += batch.size();
            for (unsigned client : clients)
                onTheWay.erase(client);
            next = end;  // no link: the rest would fail alike
        }
    };
    const int64_t start = NowUs();
    int64_t nextTick = start + kTickMs * 1000;
    refill();
    std::vector<LoadReply> replies;
    // The loop ends once nothing is in flight and refill had nothing left to send.
    while (!onTheWay.empty()) {
        gate.TakeReplies(&replies, kTickMs);
        for (const LoadReply& reply : replies) {
            // Only login replies of the expected kind for a client still in flight count. A
            // duplicate, or a reply after its login expired, finds nothing to erase and is
            // ignored.
            if (reply.fid != kLogin || reply.protocol != answer ||
                onTheWay.erase(reply.client) == 0)
                continue;
            // A positive code counts as a refusal; any other code counts as answered.
            ++(reply.code > 0 ? counts.failed : counts.answered);
            // Players are collected only from logins that were not refused and whose reply carried
            // a nonzero id.
            if (players != nullptr && reply.code <= 0 && reply.playerid != 0)
                players->push_back(reply.playerid);
        }
        const int64_t now = NowUs();
        if (plan.tick && now >= nextTick) {
            nextTick = now + kTickMs * 1000;
            plan.tick();
        }
        for (auto it = onTheWay.begin(); it != onTheWay.end();) {
            // A login older than replySeconds is given up as failed, and its slot is freed for
            // refill below.
            if (now - it->second > limitUs) {
                ++counts.failed;
                it = onTheWay.erase(it);
            } else {
                ++it;
            }
        }
        refill();
    }
    counts.seconds = static_cast<double>(NowUs() - start) / 1e6;
    return counts;
}

LoadCounts RunLoad(LoadGate& gate, const LoadOptions& options) {
    LoadCounts counts;
    // No clients or an empty mix gives zero counts without sending anything.
    if (options.clients.empty() || options.mix.empty())
        return counts;
    struct BotState {
        std::deque<Pending> pending;
        size_t turn = 0;
    };
    std::unordered_map<unsigned, BotState> bots;
    for (size_t i = 0; i < options.clients.size(); ++i)
        bots[options.clients[i]].turn = i % options.mix.size();
    // A window below 1 is treated as 1, so every client can always have a request out.
    const size_t window = static_cast<size_t>(options.window < 1 ? 1 : options.window);
    const int64_t limitUs = int64_t{options.replySeconds} * 1000000;
    const int64_t sendUs = static_cast<int64_t>(options.seconds * 1e6);
    size_t pendingTotal = 0;
    size_t cursor = 0;  // the bot to try first, in turn
    std::vector<LoadGate::ClientMsg> batch;

    // Queues the next request of a bot with room in its window; false when none has room.
    auto queueOne = [&](int64_t now) {
        // Each call tries every client at most once. The cursor moves past full clients too, so
        // clients take turns.
        for (size_t tried = 0; tried < options.clients.size(); ++tried) {
            const unsigned client = options.clients[cursor];
            cursor = (cursor + 1) % options.clients.size();
            BotState& bot = bots[client];
            if (bot.pending.size() >= window)
                continue;
            const LoadRequest& request = options.mix[bot.turn];
            bot.turn = (bot.turn + 1) % options.mix.size();
            // The pointer refers into options.mix, which lives through the flush that sends it.
            batch.push_back({client, request.fid, request.protocol, &request.d});
            bot.pending.push_back(
                {request.fid, options.echo ? request.protocol : request.answer, now});
            ++pendingTotal;
            return true;
        }
        return false;
    };
    // Sends what was queued; without a link it has failed.
    auto flush = [&] {
        counts.sent += batch.size();
        if (!gate.SendClientMsgs(batch)) {
            counts.failed += batch.size();
            // Each batch entry added one pending request at the back of its client's deque.
            // Popping in reverse removes exactly those entries.
            for (auto it = batch.rbegin(); it != batch.rend(); ++it)
                bots[it->client].pending.pop_back();
            pendingTotal -= batch.size();
        }
        batch.clear();
    };

    const int64_t start = NowUs();
    int64_t nextTick = start + kTickMs * 1000;
    std::vector<LoadReply> replies;
    for (;;) {
        int64_t now = NowUs();
        // New requests go out for options.seconds; after that the loop only waits for the pending
        // ones.
        const bool sending = now - start < sendUs;
        if (sending) {
            if (options.rate > 0) {
                // due is the number of requests that should have been sent by now. At rate 50 and
                // 2.5 s, that is 125 + 1 = 126. Queuing stops there or when no window has room.
                const auto due =
                    static_cast<uint64_t>(static_cast<double>(now - start) / 1e6 * options.rate) +
                    1;
                while (counts.sent + batch.size() < due && queueOne(now)) {
                }
            } else {
                while (queueOne(now)) {
                }
            }
            // Flushing an empty batch succeeds and sends nothing.
            flush();
        } else if (pendingTotal == 0) {
            break;
        }
        // Under a rate, wait no longer than the next request is due.
        int waitMs = kTickMs;
        if (sending && options.rate > 0)
            waitMs = static_cast<int>(1000.0 / options.rate) + 1;
        gate.TakeReplies(&replies, waitMs < kTickMs ? waitMs : kTickMs);
        for (const LoadReply& reply : replies) {
            auto bot = bots.find(reply.client);
            // Replies to unknown clients, pushes, and replies after their request expired match no
            // pending request and are not counted.
            if (bot == bots.end() || !TakeAnswered(&bot->second.pending, reply))
                continue;
            --pendingTotal;
            ++(reply.code > 0 ? counts.failed : counts.answered);
        }
        now = NowUs();
        // Expiry runs only on ticks, so a request can remain pending somewhat longer than
        // replySeconds before it counts as failed.
        if (now >= nextTick) {
            nextTick = now + kTickMs * 1000;
            for (auto& [client, bot] : bots) {
                const uint64_t expired = Expire(&bot.pending, now, limitUs);
                counts.failed += expired;
                pendingTotal -= expired;
            }
            if (options.tick) {
                // The tick receives a copy of the counts with the elapsed time filled in; the
                // running counts keep seconds at 0 until the end.
                LoadCounts sofar = counts;
                sofar.seconds = static_cast<double>(now - start) / 1e6;
                options.tick(sofar);
            }
        }
    }
    counts.seconds = static_cast<double>(NowUs() - start) / 1e6;
    return counts;
}

std::string LoadLine(int bots, const LoadCounts& counts) {
    char line[256];
    // The line is cut to fit the 256-byte buffer if it would be longer.
    snprintf(line, sizeof(line),
             "load: %d bots, %.1f s, sent %llu, answered %llu, failed %llu, %.0f requests/s", bots,
             counts.seconds, static_cast<unsigned long long>(counts.sent),
             static_cast<unsigned long long>(counts.answered),
             static_cast<unsigned long long>(counts.failed), counts.PerSecond());
    return line;
}

}  // namespace korvath_bots
