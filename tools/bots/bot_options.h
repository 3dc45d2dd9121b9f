#pragma once
// The bots' command-line options, shared by korvath-bots and korvath-local.

#include <cstdint>

namespace korvath_bots {

struct BotOptions {
    int bots = 3;
    int zone = 1;               // the zone of the bundled game database
    int64_t keyBase = 1000000;  // bot n logs in with account key keyBase + n
};

// Reads the option at argv[*i] ("--bots N", "--zone Z", "--key-base K"), moving *i past
// its value; false when it is not one of them or its value is missing or not a number.
bool ParseBotOption(int argc, char** argv, int* i, BotOptions* options);

}  // namespace korvath_bots
