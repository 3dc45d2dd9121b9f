#include "tools/bots/bot_script.h"

#include <utility>

namespace korvath_bots {

namespace {

using Talvik::Data;

std::string Num(int64_t n) {
    return std::to_string(n);
}

// A failure's line: the step's words and everything the server sent since the mark.
StepResult Failed(const Bot& bot, size_t mark, const std::string& what) {
    return StepResult::Failed(what + "; received:" + bot.Describe(mark));
}

}  // namespace

std::string LedgerLine(const Ledger& ledger) {
    return "player " + Num(ledger.playerid) + " level " + Num(ledger.level) + " gold " +
           Num(ledger.gold) + " silver " + Num(ledger.silver) + " at " + Num(ledger.at) +
           " heroes " + Num(static_cast<int64_t>(ledger.heroes.size())) + " items " +
           Num(static_cast<int64_t>(ledger.items.size())) + " mails " + Num(ledger.mails);
}

StepResult LogInStep(Bot& bot, const ScriptServices& /*services*/) {
    const size_t mark = bot.Mark();
    Data request;
    request["key"] = bot.Key();
    request["yuanshiquhao"] = bot.Zone();
    Data reply;
    if (!bot.Ask(kLogin, 0, request, 1, &reply))
        return Failed(bot, mark, "login: no reply");
    if (reply["code"].ToInt() != 0 || bot.GetLedger().playerid == 0)
        return Failed(bot, mark, "login: refused");
    const Ledger& ledger = bot.GetLedger();
    return StepResult::Done(
        std::string(reply["isfirstlogin"].ToInt() == 1 ? "new player " : "player ") +
        Num(ledger.playerid) + " logged in with key " + bot.Key() + ", level " + Num(ledger.level) +
        ", gold " + Num(ledger.gold) + ", silver " + Num(ledger.silver) + ", action points " +
        Num(ledger.at));
}

StepResult CheckinStep(Bot& bot, const ScriptServices& /*services*/) {
    const size_t mark = bot.Mark();
    Data state;
    if (!bot.Ask(kCheckin, 0, Data(), 1, &state))
        return Failed(bot, mark, "check-in state: no reply");
    if (state["cancheck"].ToInt() != 1)
        return StepResult::Done("already checked in today (day " + Num(state["checkin"].ToInt()) +
                                ")");
    const int silverBefore = bot.GetLedger().silver;
    if (!bot.Send(kCheckin, 2, Data()))
        return Failed(bot, mark, "check-in: the gate has no link");
    Data after;
    if (!bot.Ask(kCheckin, 0, Data(), 1, &after) || after["cancheck"].ToInt() != 0)
        return Failed(bot, mark, "check-in: still open after taking it");
    // The day's reward is pushed before the state is answered.
    const int silver = bot.GetLedger().silver;
    if (silver == silverBefore)
        return Failed(bot, mark, "check-in: no reward pushed");
    return StepResult::Done("checked in, day " + Num(after["checkin"].ToInt()) + ", silver " +
                            Num(silverBefore) + " -> " + Num(silver));
}

StepResult MaterialListStep(Bot& bot, const ScriptServices& /*services*/) {
    const size_t mark = bot.Mark();
    Data request;
    request["type"] = 2;
    Data reply;
    if (!bot.Ask(kMaterial, 0, request, 1, &reply))
        return Failed(bot, mark, "material list: no reply");
    if (reply["type"].ToInt() != 2)
        return Failed(bot, mark, "material list: another category answered");
    const int kinds = reply.HaveKey("list") ? reply["list"].GetNum() : 0;
    return StepResult::Done("material list of category 2: " + Num(kinds) + " kinds");
}

StepResult ConsoleHeroStep(Bot& bot, const ScriptServices& services) {
    const size_t mark = bot.Mark();
    const size_t before = bot.GetLedger().heroes.size();
    const std::string command =
        "addhero " + Num(bot.GetLedger().playerid) + " " + Num(services.heroTemplate);
    if (!services.console(command))
        return Failed(bot, mark, "console \"" + command + "\": not done");
    Data list;
    if (!bot.Ask(kHeroTable, 0, Data(), 1, &list))
        return Failed(bot, mark, "hero list: no reply");
    const std::set<int64_t>& heroes = bot.GetLedger().heroes;
    if (heroes.size() != before + 1)
        return Failed(bot, mark,
                      "hero list: " + Num(static_cast<int64_t>(heroes.size())) +
                          " heroes after the console gave one");
    return StepResult::Done("hero " + Num(*heroes.rbegin()) + " (template " +
                            Num(services.heroTemplate) + ") given by the console, " +
                            Num(static_cast<int64_t>(heroes.size())) + " in the hero list");
}

StepResult ConsoleExpStep(Bot& bot, const ScriptServices& services) {
    const size_t mark = bot.Mark();
    const int levelBefore = bot.GetLedger().level;
    const std::string command = "addexp " + Num(bot.GetLedger().playerid);
    if (!services.console(command))
        return Failed(bot, mark, "console \"" + command + "\": not done");
    // The level's data is pushed after the exp is counted, with every level gained.
    if (!bot.WaitFor(kLevel, 0, nullptr))
        return Failed(bot, mark, "exp: no level pushed");
    const Ledger& ledger = bot.GetLedger();
    if (ledger.level <= levelBefore)
        return Failed(bot, mark, "exp: 1000 exp gained no level");
    return StepResult::Done("1000 exp from the console: level " + Num(levelBefore) + " -> " +
                            Num(ledger.level) + ", gold " + Num(ledger.gold) + ", silver " +
                            Num(ledger.silver));
}

std::vector<Step> Steps() {
    return {
        {"login", LogInStep},
        {"check-in", CheckinStep},
        {"material list", MaterialListStep},
        {"console hero", ConsoleHeroStep, true},
        {"console exp", ConsoleExpStep, true},
    };
}

bool PlayScript(BotLink& link, const std::vector<Step>& steps, const ScriptServices& services,
                FILE* out) {
    for (const Step& step : steps) {
        if (step.needsConsole && !services.console) {
            fprintf(out, "bots: step \"%s\" skipped: no server console\n", step.name.c_str());
            continue;
        }
        for (auto& bot : link.Bots()) {
            const StepResult result = step.run(*bot, services);
            if (!result.ok) {
                fprintf(out, "bot %d: %s FAILED: %s\n", bot->Number(), step.name.c_str(),
                        result.line.c_str());
                fflush(out);
                return false;
            }
            fprintf(out, "bot %d: %s\n", bot->Number(), result.line.c_str());
            fflush(out);
        }
    }
    for (auto& bot : link.Bots())
        fprintf(out, "bot %d: ledger: %s\n", bot->Number(), LedgerLine(bot->GetLedger()).c_str());
    fflush(out);
    return true;
}

}  // namespace korvath_bots
