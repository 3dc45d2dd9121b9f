/*
 * Drives a login storm and a binding check over the bots of every gate link. LoginStorm marks each
 * bot's inbox and sends every login before it waits for any reply. After a final pump, it checks
 * each bot's replies since its mark against the player derived from the bot's key. CheckBindings
 * marks the bots again and gives each player gold through the GM client. It then pumps every 10 ms
 * until each bot has seen a gold push, and compares each bot's push with its gold before the check
 * plus its number.
 */
#include "tools/bots/login_storm.h"

#include <unistd.h>

#include <cstdlib>
#include <map>
#include <string>

namespace korvath_bots {

namespace {

using Talvik::Data;

// These are the protocol numbers compared against received frames: the login reply under kLogin,
// and the gold-changed push under kGold.
constexpr int kLoginReply = 1;
constexpr int kGoldChanged = 0;

// The frames of (fid, protocol) a bot received since the mark.
std::vector<Received> FramesOf(const Bot& bot, size_t mark, int fid, int protocol) {
    // Copies the matching frames received after the mark, in the order they arrived. The result is
    // empty when none match.
    std::vector<Received> found;
    for (Received& frame : bot.Since(mark)) {
        if (frame.fid == fid && frame.protocol == protocol)
            found.push_back(frame);
    }
    return found;
}

void PumpAll(const std::vector<BotLink*>& links) {
    // Each link is pumped once, so frames already held at its gate reach the bots' inboxes before
    // they are read.
    for (BotLink* link : links)
        link->Pump(false, 0);
}

}  // namespace

int64_t PlayerOfKey(const std::string& key, int zone) {
    // For example, key "42" in zone 3 gives player 42003. strtoll stops at the first non-digit, so
    // a key with no leading digits gives player 0 * 1000 + zone.
    return std::strtoll(key.c_str(), nullptr, 10) * 1000 + zone;
}

bool LoginStorm(const std::vector<BotLink*>& links, FILE* out, int seconds) {
    const std::vector<Bot*> bots = AllBots(links);
    std::map<Bot*, size_t> marks;
    for (Bot* bot : bots) {
        // The mark is taken before the send, so everything after it belongs to this login.
        marks[bot] = bot->Mark();
        Data request;
        request["key"] = bot->Key();
        request["yuanshiquhao"] = bot->Zone();
        // All logins go out before any wait, so they reach the server together. One failed send
        // ends the storm before any reply is read.
        if (!bot->Send(kLogin, 0, request)) {
            fprintf(out, "bot %d: login FAILED: the gate has no link\n", bot->Number());
            return false;
        }
    }
    // Every bot waits for its reply; the others' come meanwhile into their own inboxes.
    bool ok = true;
    std::map<int64_t, int> owners;  // player -> bot number
    for (Bot* bot : bots) {
        // Bots wait in order. A bot whose reply came while another waited returns at once. One
        // timeout ends the storm without the summary.
        if (!bot->WaitFor(kLogin, kLoginReply, nullptr, seconds)) {
            fprintf(out, "bot %d: login FAILED: no reply; received:%s\n", bot->Number(),
                    bot->Describe(marks[bot]).c_str());
            return false;
        }
    }
    // One more pump after all the waits, so that a second reply arriving late is counted.
    PumpAll(links);
    for (Bot* bot : bots) {
        const std::vector<Received> replies = FramesOf(*bot, marks[bot], kLogin, kLoginReply);
        const int64_t expected = PlayerOfKey(bot->Key(), bot->Zone());
        // Without a reply, the nil Data reads as 0, but the count check reports first.
        Data reply = replies.empty() ? Data() : replies.front().d;
        const int64_t player = reply["info"]["playerid"].ToNumber();
        std::string why;
        // Only the first failed check is reported, in this order: the reply count, the code, the
        // player, and another bot's claim. Two bots with the same key and zone fail as "player N
        // is bot 1's too" for the second one.
        if (replies.size() != 1)
            why = std::to_string(replies.size()) + " login replies";
        else if (reply["code"].ToInt() != 0)
            why = "refused";
        else if (player != expected)
            why = "logged in as player " + std::to_string(player) + ", not " +
                  std::to_string(expected);
        else if (owners.count(player) != 0)
            why = "player " + std::to_string(player) + " is bot " + std::to_string(owners[player]) +
                  "'s too";
        if (!why.empty()) {
            fprintf(out, "bot %d: login FAILED: %s; received:%s\n", bot->Number(), why.c_str(),
                    bot->Describe(marks[bot]).c_str());
            ok = false;
            continue;
        }
        // Only bots that pass every check enter owners, so after a failure the summary counts
        // fewer players than bots.
        owners[player] = bot->Number();
        fprintf(out, "bot %d: player %lld logged in once through gate %d as client %u\n",
                bot->Number(), static_cast<long long>(player), bot->GateNumber(), bot->ClientId());
    }
    // The summary is printed even when a bot failed, and the return value carries the outcome.
    fprintf(out, "storm: %zu bots on %zu gates, %zu players logged in\n", bots.size(), links.size(),
            owners.size());
    fflush(out);
    return ok;
}

bool CheckBindings(const std::vector<BotLink*>& links, GmClient* gm, FILE* out) {
    // Without a GM client nothing is checked, and the check counts as passed.
    if (gm == nullptr)
        return true;
    const std::vector<Bot*> bots = AllBots(links);
    // The pump comes before the baseline, so gold changes already at the gates are part of the
    // ledger gold read as "before".
    PumpAll(links);
    std::map<Bot*, size_t> marks;
    std::map<Bot*, int> before;
    for (Bot* bot : bots) {
        marks[bot] = bot->Mark();
        before[bot] = bot->GetLedger().gold;
    }
    for (Bot* bot : bots) {
        Data fields;
        fields["playerid"] = bot->GetLedger().playerid;
        // Bot n gets n gold, so every push carries a different sum. Bot 3 with 100 gold must see a
        // push of 103.
        fields["gold"] = bot->Number();
        Data reply;
        std::string error;
        // The first GM failure ends the whole check at once.
        if (!gm->Request("addgold", fields, &reply, &error)) {
            fprintf(out, "bot %d: GM addgold FAILED: %s\n", bot->Number(), error.c_str());
            return false;
        }
    }
    // Every push comes within the time, or the check names what each bot got.
    for (int waited = 0; waited < 20000; waited += 10) {
        PumpAll(links);
        bool all = true;
        for (Bot* bot : bots)
            all = all && !FramesOf(*bot, marks[bot], kGold, kGoldChanged).empty();
        if (all)
            break;
        usleep(10000);
    }
    bool ok = true;
    PumpAll(links);
    for (Bot* bot : bots) {
        const int expected = before[bot] + bot->Number();
        const std::vector<Received> pushes = FramesOf(*bot, marks[bot], kGold, kGoldChanged);
        Data pushed = pushes.empty() ? Data() : pushes.front().d;
        // A bot fails when it has no push, more than one, or a push whose gold is not its own
        // expected sum.
        if (pushes.size() != 1 || pushed["gold"].ToInt() != expected) {
            fprintf(out, "bot %d: binding FAILED: expected one push of gold %d; received:%s\n",
                    bot->Number(), expected, bot->Describe(marks[bot]).c_str());
            ok = false;
        }
    }
    fprintf(out, "storm: %s\n",
            ok ? "each bot got the gold pushed to its own player and no other's"
               : "a push reached another bot");
    fflush(out);
    return ok;
}

}  // namespace korvath_bots
