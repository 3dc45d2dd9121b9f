#pragma once
// A login storm: every bot of every gate sends its login at once, then the replies are
// read. Each bot must get exactly one reply, accepted, naming the player of its own
// account key (a key of digits is its account, and the player of an account in a zone
// is account * 1000 + zone), no two bots the same player. Then each bot's player gets a
// different sum of gold by a GM request: the gold push must reach that bot and no other,
// so no player is bound to another bot's connection. The caller's one thread.

#include <cstdio>
#include <vector>

#include "tools/bots/bot.h"
#include "tools/bots/gm_client.h"

namespace korvath_bots {

// The player the account key logs in as in the zone.
int64_t PlayerOfKey(const std::string& key, int zone);

// Logs every bot in at once and checks the replies; prints one line per bot and a
// summary. False, after printing what went wrong, when a check failed.
bool LoginStorm(const std::vector<BotLink*>& links, FILE* out, int seconds = 60);

// Gives bot n's player n gold by the GM web and checks that each bot, and only it, got
// the push of its own gold. gm may be null: nothing is checked then.
bool CheckBindings(const std::vector<BotLink*>& links, GmClient* gm, FILE* out);

}  // namespace korvath_bots
