#pragma once
// Bots that keep making changes until the server goes away: round after round every bot
// asks for a paid hero draw (a check-in in the first round) without waiting for the
// reply, and a few bots get gold, an item or exp by GM web requests, so statements are
// on their way to the logic database whenever the server is told to stop. The ledgers
// keep what the server confirmed (replies and pushes read as they come, an item counted
// once its GM request succeeded), so after the server ends they can be checked against
// the game database. The caller's one thread.

#include <cstdint>
#include <cstdio>
#include <functional>
#include <vector>

#include "tools/bots/bot.h"
#include "tools/bots/bot_script.h"

namespace korvath_bots {

struct ChurnOptions {
    int gmGold = 200;    // the gold of each GM "addgold"
    int gmExp = 300;     // the exp of each GM "addexp"
    int pauseMs = 20;    // between rounds, reading what came
    int gmPerRound = 3;  // GM requests a round, each for the next bot in turn
};

struct ChurnCounts {
    int rounds = 0;
    int64_t sent = 0;          // client requests the gates took
    int64_t draws = 0;         // of them, draws
    int64_t gmDone = 0;        // GM requests answered "success"
    int64_t gmUnanswered = 0;  // GM requests that failed (the server going away)
};

// A step before the churn: the bot's hero and item lists, so its ledger knows the ids
// the next hero and item take.
StepResult HoldingsStep(Bot& bot, const ScriptServices& services);

// Plays rounds while a gate still has the server's link and more(round) holds; more is
// asked once the round's requests went out, before their replies are read (the caller
// sends "quit" from it, so it meets requests on their way, and watches the server).
// Reads what came into the ledgers as it goes: call FinishChurn once the gates' links
// are gone for the last of it.
ChurnCounts Churn(const std::vector<BotLink*>& links, const ScriptServices& services,
                  const ChurnOptions& options, const std::function<bool(int round)>& more);

// Reads what the gates recorded since the last read into the ledgers.
void FinishChurn(const std::vector<BotLink*>& links);

// The draws the bots got a reply to, taken or refused.
int64_t DrawsAnswered(const std::vector<BotLink*>& links);

}  // namespace korvath_bots
