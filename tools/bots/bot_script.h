#pragma once
// The bots' script: steps played by every bot in turn, each checking its reply codes and
// pushes and printing one line ("bot 2: checked in ..."). A step is one function of a bot
// and the script's services; adding one to the game's play is adding one function and
// its entry in Steps(). The first failed step prints what came back and ends the play.

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "tools/bots/bot.h"
#include "tools/bots/gm_client.h"

namespace korvath_bots {

// What the steps may use besides the gate: the server's console (a line typed, true once
// the server printed its "完毕" for it; empty when the bots have no console) and the GM
// web requests (null when the bots have no run folder to read the GM key from).
struct ScriptServices {
    std::function<bool(const std::string& line)> console;
    GmClient* gm = nullptr;
    int heroTemplate = 1001;  // the hero the console gives (a Hero_E row of the bundled data)
    int itemType = 1;         // the item the GM gives: a weapon (Weapon_E row 101)
    int itemTemplate = 101;
    int pillMaterial = 3102;  // "def_material_peiyangdan" of the bundled settings
    int pillsPerUnit = 10;    // "def_train_peiyangdan_num" of the bundled settings
    int mailSilver = 100;     // the silver a GM mail carries
    int adventureAt = 6;      // "def_adventure_at" of the bundled settings: a won battle's cost
};

// A step's outcome: its line (without the "bot N: "), or the failure and what came back.
struct StepResult {
    bool ok = true;
    std::string line;

    static StepResult Done(std::string line) { return {true, std::move(line)}; }
    static StepResult Failed(std::string why) { return {false, std::move(why)}; }
};

using StepFunction = std::function<StepResult(Bot& bot, const ScriptServices& services)>;

struct Step {
    std::string name;
    StepFunction run;
    bool needsConsole = false;  // skipped (and said so once) when the bots have no console
    bool needsGm = false;       // skipped (and said so once) when the bots have no GM client
};

// The steps of a visit, in order: log in, check in, the material list, a hero given by the
// console and listed, exp given by the console, a free hero draw, the line-up, the
// campaign's first stage fought with its battle report, an item given by a GM request and
// worn, a training paid with pills given by a GM request and
// accepted, a reward mail sent by a GM request, listed and taken.
std::vector<Step> Steps();

// Plays the steps with every bot, a step at a time for all bots; prints each bot's line
// to out. False at the first failed step, after printing it.
bool PlayScript(BotLink& link, const std::vector<Step>& steps, const ScriptServices& services,
                FILE* out);

// The steps one at a time, for tests and new scripts.
StepResult LogInStep(Bot& bot, const ScriptServices& services);
StepResult CheckinStep(Bot& bot, const ScriptServices& services);
StepResult MaterialListStep(Bot& bot, const ScriptServices& services);
StepResult ConsoleHeroStep(Bot& bot, const ScriptServices& services);
StepResult ConsoleExpStep(Bot& bot, const ScriptServices& services);
StepResult FreeDrawStep(Bot& bot, const ScriptServices& services);
StepResult LineupStep(Bot& bot, const ScriptServices& services);
StepResult AdventureStep(Bot& bot, const ScriptServices& services);
StepResult GmItemStep(Bot& bot, const ScriptServices& services);
StepResult TrainingStep(Bot& bot, const ScriptServices& services);
StepResult GmMailStep(Bot& bot, const ScriptServices& services);

// The ledger in one line: "player 1001001 level 2 exp 40 gold 100 silver 12000 at 120
// heroes 1 items 0 mails 0 stars 3".
std::string LedgerLine(const Ledger& ledger);

}  // namespace korvath_bots
