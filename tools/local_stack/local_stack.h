#pragma once
// The whole server at work on this machine: a fresh run folder made from the assembled
// data (its own copy of the game and log databases), the stand-in peers on 127.0.0.1 at
// ports chosen now and written into the folder's settings and gate workbook, the
// unchanged korvath program as a child with its console on a pipe, the bots' script,
// "quit", and what the game database then holds checked against the bots' ledgers. The
// caller's one thread.

#include <cstdio>
#include <string>

#include "tools/bots/bot_options.h"

namespace korvath_local {

struct LocalOptions {
    korvath_bots::BotOptions bots;
    bool keep = false;       // leave the stack running with the console on the terminal
    std::string dataDir;     // the assembled data (Lua, Lua_Private, Excel, XML, the databases)
    std::string program;     // the korvath program
    std::string runDir;      // empty: a fresh folder under the temporary folder
    int startSeconds = 120;  // for "服务器启动完毕"
    int gates = 1;           // gate stand-ins; bot n is a client of gate (n - 1) % gates + 1
    // What the bots do: "script" plays the visit's steps; "churn" logs in and keeps making
    // changes while "quit" is sent, until the server has gone; "storm" logs every bot in
    // at once and checks the console's count and each bot's binding.
    std::string play = "script";
    int quitAfter = 10;  // churn: the rounds of changes before "quit" is sent
};

// Reads the command line ("--bots N", "--keep", "--data DIR", "--run-dir DIR",
// "--gates N", "--play script|churn|storm", "--quit-after ROUNDS", and the bots' options); the
// program and the data default to those beside the running program. false, with the usage printed
// to err, for a wrong one.
bool ParseLocalOptions(int argc, char** argv, LocalOptions* options, FILE* err);

// Runs the stack; 0 when every step and check passed, 1 otherwise.
int RunLocalStack(const LocalOptions& options, FILE* out);

}  // namespace korvath_local
