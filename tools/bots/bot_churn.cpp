#include "tools/bots/bot_churn.h"

#include <unistd.h>

#include <string>

namespace korvath_bots {

namespace {

using Talvik::Data;

constexpr int kCheckinTake = 2;  // kCheckin: take the day's reward
constexpr int kDraw = 2;         // kGetHero: a draw of one, two or three

bool AnyLinkUp(const std::vector<BotLink*>& links) {
    for (BotLink* link : links) {
        if (link->Gate()->Links() > 0)
            return true;
    }
    return false;
}

// One GM request for the bot's player; an item given is the ledger's once it succeeded
// (the item table numbers its items after the last one, as the hero table does).
void GmChange(Bot& bot, const ScriptServices& services, const ChurnOptions& options, int kind,
              ChurnCounts* counts) {
    Data fields;
    fields["playerid"] = bot.GetLedger().playerid;
    std::string protocol;
    switch (kind % 3) {
        case 0:
            protocol = "addgold";
            fields["gold"] = options.gmGold;
            break;
        case 1:
            protocol = "addequipment";
            fields["type"] = services.itemType;
            fields["tempid"] = services.itemTemplate;
            break;
        default:
            protocol = "addexp";
            fields["value"] = options.gmExp;
            break;
    }
    Data reply;
    std::string error;
    if (!services.gm->Request(protocol, fields, &reply, &error)) {
        ++counts->gmUnanswered;
        return;
    }
    ++counts->gmDone;
    if (protocol == "addequipment") {
        Ledger& ledger = bot.GetLedger();
        ledger.items.insert(ledger.items.empty() ? 1 : *ledger.items.rbegin() + 1);
    }
}

}  // namespace

StepResult HoldingsStep(Bot& bot, const ScriptServices& /*services*/) {
    const size_t mark = bot.Mark();
    Data all;
    all["type"] = 0;
    if (!bot.Ask(kHeroTable, 0, Data(), 1, nullptr) ||
        !bot.Ask(kEquipmentTable, 0, all, 1, nullptr))
        return StepResult::Failed("holdings: no list came; received:" + bot.Describe(mark));
    const Ledger& ledger = bot.GetLedger();
    return StepResult::Done("holds " + std::to_string(ledger.heroes.size()) + " heroes and " +
                            std::to_string(ledger.items.size()) + " items");
}

ChurnCounts Churn(const std::vector<BotLink*>& links, const ScriptServices& services,
                  const ChurnOptions& options, const std::function<bool(int round)>& more) {
    ChurnCounts counts;
    const std::vector<Bot*> bots = AllBots(links);
    int gmTurn = 0;
    for (int round = 0; AnyLinkUp(links); ++round) {
        ++counts.rounds;
        // The GM's changes first: their replies come once the server has handled them,
        // so the bots' requests below are the ones on their way when more is asked.
        for (int i = 0; services.gm != nullptr && !bots.empty() && i < options.gmPerRound;
             ++i, ++gmTurn) {
            GmChange(*bots[static_cast<size_t>(gmTurn) % bots.size()], services, options, gmTurn,
                     &counts);
        }
        for (Bot* bot : bots) {
            Data draw;
            draw["n"] = 1;
            draw["isfree"] = 0;
            const bool sent = round == 0 ? bot->Send(kCheckin, kCheckinTake, Data())
                                         : bot->Send(kGetHero, kDraw, draw);
            counts.sent += sent ? 1 : 0;
            counts.draws += sent && round != 0 ? 1 : 0;
        }
        if (!more(round))
            break;
        usleep(static_cast<useconds_t>(options.pauseMs) * 1000);
        FinishChurn(links);
    }
    FinishChurn(links);
    return counts;
}

void FinishChurn(const std::vector<BotLink*>& links) {
    for (BotLink* link : links)
        link->Pump(false, 0);
}

int64_t DrawsAnswered(const std::vector<BotLink*>& links) {
    int64_t answered = 0;
    for (Bot* bot : AllBots(links)) {
        for (const Received& frame : bot->Since(0))
            answered += frame.fid == kGetHero && frame.protocol == kPaidDrawReply ? 1 : 0;
    }
    return answered;
}

}  // namespace korvath_bots
