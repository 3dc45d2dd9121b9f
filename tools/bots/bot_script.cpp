/*
 * Scripts a walk through a player's features, one step at a time, against a running server. Each
 * step sends requests through a Bot, then checks both the replies and the Ledger that the bot
 * fills in from what the server pushes. Each step takes a mark first, so a failure's line lists
 * every frame received during that step. Steps ask a local helper (ListItems, ListMails,
 * ListChapter) to refresh the ledger, then compare it with a copy taken before the action. Steps
 * returns them in an order where later steps rely on earlier ones. PlayScript runs each step on
 * every bot, stops at the first failure and finally prints each ledger.
 */
#include "tools/bots/bot_script.h"

#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <utility>

#include "tools/bots/battle_report.h"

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

// A GM web request for the bot's player; its failure says what came back, never the secrets.
StepResult AskGm(const Bot& bot, const ScriptServices& services, const std::string& protocol,
                 Data fields, size_t mark) {
    // The ledger's player id overwrites any playerid the caller put in fields.
    fields["playerid"] = bot.GetLedger().playerid;
    Data reply;
    std::string error;
    if (!services.gm->Request(protocol, std::move(fields), &reply, &error))
        return Failed(bot, mark, error);
    // Success carries an empty line; callers test only ok and then go on with their own checks.
    return StepResult::Done("");
}

// The bot's item list of every kind; the item's wearer in *wearer when it is listed.
bool ListItems(Bot& bot, int64_t item, int64_t* wearer) {
    Data request;
    request["type"] = 0;
    Data reply;
    // The bot reads the reply into the ledger's items; this function only looks up a wearer in it.
    if (!bot.Ask(kEquipmentTable, 0, request, 1, &reply))
        return false;
    // An item of 0 means only refresh the list. *wearer is left as the caller set it in that case,
    // and also when the item is not listed or its entry is not a table.
    if (item == 0 || !reply.HaveKey("list"))
        return true;
    Data& list = reply["list"];
    for (int i = 0; i < list.GetNum(); ++i) {
        // The list is keyed by item id; if several keys matched, the last one would win.
        if (list.GetKey(i)->ToNumber() == item && list.GetValue(i)->IsTable())
            *wearer = (*list.GetValue(i))["heroid"].ToNumber();
    }
    return true;
}

// The bot's mails: the id of the latest one not taken (0 when none); counts the ledger.
bool ListMails(Bot& bot, int64_t* latestOpen, std::set<int64_t>* taken) {
    Data list;
    if (!bot.Ask(kMail, 0, Data(), 1, &list))
        return false;
    *latestOpen = 0;
    int open = 0;
    for (int i = 0; i < list.GetNum(); ++i) {
        Data* entry = list.GetValue(i);
        if (!entry->IsTable())
            continue;
        const int64_t id = list.GetKey(i)->ToNumber();
        // An isoperate of 0 marks a mail not yet taken, and the highest such id is kept: open
        // mails 7 and 12 give 12.
        if ((*entry)["isoperate"].ToInt() == 0) {
            ++open;
            *latestOpen = std::max(*latestOpen, id);
        } else if (taken != nullptr) {
            taken->insert(id);
        }
    }
    // Each listing overwrites the ledger's mail count with the number of open mails; taken mails
    // are not counted.
    bot.GetLedger().mails = open;
    return true;
}

// The chapter's list, read into the ledger by the bot.
bool ListChapter(Bot& bot, int chapter) {
    Data request;
    request["chapter"] = chapter;
    // No reply is kept. Success only means protocol 3 came back, and StageOf then reads the result
    // from the ledger.
    return bot.Ask(kAdventure, 2, request, 3, nullptr);
}

// A chapter or stage that is not listed yields a default-constructed StageRecord, which the
// adventure step uses as the record of a stage never fought.
StageRecord StageOf(const Ledger& ledger, int chapter, int stage) {
    const auto in = ledger.stages.find(chapter);
    if (in == ledger.stages.end())
        return {};
    const auto it = in->second.find(stage);
    return it == in->second.end() ? StageRecord{} : it->second;
}

// Sums star over every listed stage of every chapter; only LedgerLine's stars field uses it.
int TotalStars(const Ledger& ledger) {
    int total = 0;
    for (const auto& [chapter, stages] : ledger.stages) {
        for (const auto& [stage, record] : stages)
            total += record.star;
    }
    return total;
}

// What a battle's reward list gives, summed by kind.
struct RewardSums {
    int64_t exp = 0;
    int64_t silver = 0;
    int64_t gold = 0;
    int heroes = 0;
    int items = 0;
    std::map<int, int> materials;  // template -> count given
};

// Entries that are not tables or have no name are skipped, and unknown names are ignored. Exp,
// Silver and Gold add their value. Hero and Equipment count one per entry. Material adds num per
// tempid, so two entries of tempid 5 with num 2 and 3 give materials[5] = 5.
RewardSums SumReward(Data& list) {
    RewardSums sums;
    for (int i = 0; i < list.GetNum(); ++i) {
        Data* entry = list.GetValue(i);
        if (!entry->IsTable() || !entry->HaveKey("name"))
            continue;
        const std::string name = (*entry)["name"].ToString();
        if (name == "Exp")
            sums.exp += (*entry)["value"].ToNumber();
        else if (name == "Silver")
            sums.silver += (*entry)["value"].ToNumber();
        else if (name == "Gold")
            sums.gold += (*entry)["value"].ToNumber();
        else if (name == "Hero")
            ++sums.heroes;
        else if (name == "Equipment")
            ++sums.items;
        else if (name == "Material")
            sums.materials[(*entry)["tempid"].ToInt()] += (*entry)["num"].ToInt();
    }
    return sums;
}

const char* OutcomeWord(const BattleOutcome& outcome) {
    // A wingroupid of 1 is side 1, which the adventure step checks is the bot's player. 0 is a
    // draw, and any other value is a loss.
    return outcome.wingroupid == 1 ? "won" : (outcome.wingroupid == 0 ? "drawn" : "lost");
}

}  // namespace

// Gives one line of the ledger's counters. PlayScript prints it per bot, and the adventure step
// puts it in its reward failure.
std::string LedgerLine(const Ledger& ledger) {
    return "player " + Num(ledger.playerid) + " level " + Num(ledger.level) + " exp " +
           Num(ledger.exp) + " gold " + Num(ledger.gold) + " silver " + Num(ledger.silver) +
           " at " + Num(ledger.at) + " heroes " + Num(static_cast<int64_t>(ledger.heroes.size())) +
           " items " + Num(static_cast<int64_t>(ledger.items.size())) + " mails " +
           Num(ledger.mails) + " stars " + Num(TotalStars(ledger));
}

StepResult LogInStep(Bot& bot, const ScriptServices& /*services*/) {
    // The mark comes before the request, so a failure lists the login's frames as well.
    const size_t mark = bot.Mark();
    Data request;
    request["key"] = bot.Key();
    request["yuanshiquhao"] = bot.Zone();
    Data reply;
    if (!bot.Ask(kLogin, 0, request, 1, &reply))
        return Failed(bot, mark, "login: no reply");
    // The reply code and the ledger are both checked: a code of 0 with no player id pushed still
    // counts as refused.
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
    // A cancheck other than 1 means today's check-in is already taken. That is reported as done,
    // not failed, so a rerun on the same day passes.
    if (state["cancheck"].ToInt() != 1)
        return StepResult::Done("already checked in today (day " + Num(state["checkin"].ToInt()) +
                                ")");
    const int silverBefore = bot.GetLedger().silver;
    // Taking is sent without waiting. The state query that follows is what confirms it, by
    // answering cancheck 0.
    if (!bot.Send(kCheckin, 2, Data()))
        return Failed(bot, mark, "check-in: the gate has no link");
    Data after;
    if (!bot.Ask(kCheckin, 0, Data(), 1, &after) || after["cancheck"].ToInt() != 0)
        return Failed(bot, mark, "check-in: still open after taking it");
    // The day's reward is pushed before the state is answered.
    const int silver = bot.GetLedger().silver;
    // Only a change in silver counts as the reward, so a day whose reward leaves silver unchanged
    // fails here.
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
    // Category 2 is asked for, and the answer's type must repeat it.
    if (reply["type"].ToInt() != 2)
        return Failed(bot, mark, "material list: another category answered");
    // A reply with no list counts as zero kinds, not as a failure.
    const int kinds = reply.HaveKey("list") ? reply["list"].GetNum() : 0;
    return StepResult::Done("material list of category 2: " + Num(kinds) + " kinds");
}

StepResult ConsoleHeroStep(Bot& bot, const ScriptServices& services) {
    const size_t mark = bot.Mark();
    // The hero count is taken before the command, so the check afterwards needs exactly one more
    // hero; a hero that arrives any other way in between also fails the step.
    const size_t before = bot.GetLedger().heroes.size();
    const std::string command =
        "addhero " + Num(bot.GetLedger().playerid) + " " + Num(services.heroTemplate);
    if (!services.console(command))
        return Failed(bot, mark, "console \"" + command + "\": not done");
    Data list;
    // The hero list reply refreshes the ledger's heroes. The line then names the highest hero id
    // as the one the console gave.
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
    // addexp carries only the player id; the amount comes from the console, and the lines here
    // call it 1000.
    const std::string command = "addexp " + Num(bot.GetLedger().playerid);
    if (!services.console(command))
        return Failed(bot, mark, "console \"" + command + "\": not done");
    // The level's data is pushed after the exp is counted, with every level gained.
    if (!bot.WaitFor(kLevel, 0, nullptr))
        return Failed(bot, mark, "exp: no level pushed");
    const Ledger& ledger = bot.GetLedger();
    // A level must be gained, so exp that does not raise the player's level fails the step even
    // though the level push arrived.
    if (ledger.level <= levelBefore)
        return Failed(bot, mark, "exp: 1000 exp gained no level");
    return StepResult::Done("1000 exp from the console: level " + Num(levelBefore) + " -> " +
                            Num(ledger.level) + ", gold " + Num(ledger.gold) + ", silver " +
                            Num(ledger.silver));
}

StepResult FreeDrawStep(Bot& bot, const ScriptServices& /*services*/) {
    const size_t mark = bot.Mark();
    const size_t before = bot.GetLedger().heroes.size();
    Data request;
    request["n"] = 1;
    request["isfree"] = 1;
    Data reply;
    if (!bot.Ask(kGetHero, 2, request, 3, &reply))
        return Failed(bot, mark, "free draw: no reply");
    if (reply["code"].ToInt() != 0)
        return Failed(bot, mark, "free draw: refused");
    // The answer's heroid holds the drawn template, not a hero id; the hero list maps new hero ids
    // to templates.
    const int tempid = reply["heroid"].ToInt();
    Data list;
    if (!bot.Ask(kHeroTable, 0, Data(), 1, &list))
        return Failed(bot, mark, "hero list: no reply");
    const Ledger& ledger = bot.GetLedger();
    int64_t drawn = 0;
    // The highest hero id with the drawn template is taken as the drawn hero: heroes 5 and 9 of
    // template 30 give 9.
    for (const auto& [id, hero] : ledger.heroTemplates) {
        if (hero == tempid)
            drawn = std::max(drawn, id);
    }
    // Both conditions must hold: exactly one new hero, and some hero with the drawn template.
    if (ledger.heroes.size() != before + 1 || drawn == 0)
        return Failed(bot, mark,
                      "hero list: " + Num(static_cast<int64_t>(ledger.heroes.size())) +
                          " heroes after a draw of template " + Num(tempid));
    return StepResult::Done("free draw: hero " + Num(drawn) + " (template " + Num(tempid) + "), " +
                            Num(static_cast<int64_t>(ledger.heroes.size())) + " in the hero list");
}

StepResult LineupStep(Bot& bot, const ScriptServices& /*services*/) {
    const size_t mark = bot.Mark();
    // Up to three heroes of different templates (every level has three positions), in
    // ascending id from position 1.
    constexpr int kPositions = 3;
    Data hero;
    std::vector<int64_t> chosen;
    std::set<int> templates;
    // Walks heroTemplates in its order and skips a hero whose template is already chosen, and
    // every hero once three are chosen. Ids 4, 7 and 9 with templates 10, 10 and 11 give position
    // 1 = 4 and position 2 = 9.
    for (const auto& [id, tempid] : bot.GetLedger().heroTemplates) {
        if (static_cast<int>(chosen.size()) == kPositions || !templates.insert(tempid).second)
            continue;
        chosen.push_back(id);
        hero[static_cast<int>(chosen.size())] = id;
    }
    if (chosen.empty())
        return Failed(bot, mark, "line-up: no hero to place");
    Data request;
    request["hero"] = hero;
    request["herox"] = 0;
    // A refusal has no reply: the line-up's push is the only answer.
    if (!bot.Ask(kBaseInfo, 2, request, 3, nullptr, 5))
        return Failed(bot, mark, "line-up: no line-up pushed");
    // The pushed line-up, as read into the ledger, must equal the chosen ids in position order.
    if (bot.GetLedger().lineup != chosen)
        return Failed(bot, mark, "line-up: another line-up pushed");
    std::string text;
    for (int64_t id : chosen)
        text += (text.empty() ? "" : ", ") + Num(id);
    return StepResult::Done("line-up set: heroes " + text);
}

StepResult AdventureStep(Bot& bot, const ScriptServices& services) {
    constexpr int kChapter = 1;
    constexpr int kStage = 1;
    const size_t mark = bot.Mark();
    // The adventure fights with the line-up, so it needs LineupStep to have run first.
    if (bot.GetLedger().lineup.empty())
        return Failed(bot, mark, "adventure: no line-up to fight with");
    if (!ListChapter(bot, kChapter))
        return Failed(bot, mark, "chapter 1: no reply");
    // A full copy is taken, because a reference would follow the pushes that the battle makes.
    const Ledger before = bot.GetLedger();
    const StageRecord stageBefore = StageOf(before, kChapter, kStage);

    // A second mark is taken just before the fight, so the report scan starts after the chapter
    // listing's frames.
    const size_t sent = bot.Mark();
    Data request;
    request["chapter"] = kChapter;
    request["stage"] = kStage;
    Data answer;
    if (!bot.Ask(kAdventure, 9, request, 10, &answer))
        return Failed(bot, mark, "adventure 1-1: no answer");
    if (answer["code"].ToInt() != 0)
        return Failed(bot, mark, "adventure 1-1: refused with code " + Num(answer["code"].ToInt()));
    // The battle report is pushed once, before the answer.
    Data report;
    int reports = 0;
    // Frames since the fight are scanned up to the answer. Exactly one battle report must arrive
    // in that span: none or two fails.
    for (Received& frame : bot.Since(sent)) {
        if (frame.fid == kAdventure && frame.protocol == 10)
            break;
        if (frame.fid == kBaseInfo && frame.protocol == 1) {
            report = frame.d;
            ++reports;
        }
    }
    if (reports != 1)
        return Failed(bot, mark,
                      "adventure 1-1: " + Num(reports) + " battle reports before the answer");
    const BattleOutcome outcome = ReadBattleReport(report);
    if (!outcome.complete || outcome.round < 1)
        return Failed(bot, mark, "adventure 1-1: the battle report has no end");
    // Side 1 is the bot's player with its line-up's heroes, in the line-up's order.
    std::vector<int> side;
    // side1Heroes holds templates, which are compared with the templates of the line-up's ids in
    // order. A line-up id missing from heroTemplates maps to 0.
    for (const auto& [position, tempid] : outcome.side1Heroes)
        side.push_back(tempid);
    std::vector<int> lineup;
    for (int64_t id : before.lineup) {
        const auto hero = before.heroTemplates.find(id);
        lineup.push_back(hero == before.heroTemplates.end() ? 0 : hero->second);
    }
    if (outcome.side1 != before.playerid || side != lineup)
        return Failed(bot, mark, "adventure 1-1: side 1 of the battle report is not the line-up");
    const bool won = outcome.wingroupid == 1;
    const std::string fought =
        std::string(OutcomeWord(outcome)) + " in round " + Num(outcome.round);
    const int star = answer["star"].ToInt();
    // The stars in the answer must equal StarsOf for the report's outcome.
    if (star != StarsOf(outcome))
        return Failed(bot, mark,
                      "adventure 1-1: " + Num(star) + " stars answered for a battle " + fought);
    // A win must carry a reward table, and a draw or a loss must carry no reward at all.
    if (won != answer.HaveKey("reward") || (won && !answer["reward"].IsTable()))
        return Failed(bot, mark,
                      std::string("adventure 1-1: a battle ") + fought +
                          (won ? " without a reward" : " with a reward"));

    // A win pays its action points and gives the reward; a battle not won takes and gives
    // nothing. Money and exp are exact unless a level was gained, which pays its own.
    const Ledger& ledger = bot.GetLedger();
    RewardSums reward = won ? SumReward(answer["reward"]) : RewardSums();
    // Only a win costs services.adventureAt action points: with 6 before and a cost of 1, the
    // ledger must show 5.
    const int cost = won ? services.adventureAt : 0;
    if (ledger.at != before.at - cost)
        return Failed(bot, mark,
                      "adventure 1-1: action points " + Num(before.at) + " -> " + Num(ledger.at) +
                          " for a battle " + fought);
    // With no level change, silver, gold and exp must each equal the value before plus the reward.
    // With a level change, silver may exceed that, and gold and exp are not compared.
    const bool levelled = ledger.level != before.level;
    if ((!levelled &&
         (ledger.silver != before.silver + reward.silver ||
          ledger.gold != before.gold + reward.gold || ledger.exp != before.exp + reward.exp)) ||
        (levelled &&
         (ledger.silver < before.silver + reward.silver || ledger.level < before.level)))
        return Failed(bot, mark,
                      "adventure 1-1: the reward's money or exp not pushed: " + LedgerLine(ledger));

    // The stage's record: its best stars and one more battle today.
    if (!ListChapter(bot, kChapter))
        return Failed(bot, mark, "chapter 1: no reply");
    const StageRecord stage = StageOf(bot.GetLedger(), kChapter, kStage);
    // The best stars are kept, so 3 before and 2 now stays 3, and battlenum is one more than
    // before the fight.
    const StageRecord expected{std::max(stageBefore.star, star), stageBefore.battlenum + 1};
    if (stage != expected)
        return Failed(bot, mark,
                      "chapter 1: stage 1 has " + Num(stage.star) + " stars and " +
                          Num(stage.battlenum) + " battles after a battle " + fought);

    // The materials, heroes and items given, as the server now counts them.
    std::string given;
    // Each material in the reward is counted again by a query into the ledger. The count must be
    // at least the amount given, since the player may have held some already.
    for (const auto& [tempid, num] : reward.materials) {
        Data count;
        count["tempid"] = tempid;
        if (!bot.Ask(kMaterial, 2, count, 3, nullptr))
            return Failed(bot, mark, "material count: no reply");
        const auto counted = bot.GetLedger().materials.find(tempid);
        const int held = counted == bot.GetLedger().materials.end() ? 0 : counted->second;
        if (held < num)
            return Failed(bot, mark,
                          "adventure 1-1: material " + Num(tempid) + " given " + Num(num) + ", " +
                              Num(held) + " held");
        given += ", material " + Num(tempid) + " x" + Num(num);
    }
    if (reward.heroes > 0) {
        if (!bot.Ask(kHeroTable, 0, Data(), 1, nullptr))
            return Failed(bot, mark, "hero list: no reply");
        // Heroes must grow by exactly the reward's count, measured against the copy taken before
        // the fight.
        if (bot.GetLedger().heroes.size() !=
            before.heroes.size() + static_cast<size_t>(reward.heroes))
            return Failed(bot, mark, "adventure 1-1: the reward's heroes are not listed");
        given += ", " + Num(reward.heroes) + " heroes";
    }
    if (reward.items > 0) {
        int64_t wearer = 0;
        if (!ListItems(bot, 0, &wearer))
            return Failed(bot, mark, "item list: no reply");
        // Items must grow by exactly the reward's count, measured against the copy taken before
        // the fight.
        if (bot.GetLedger().items.size() != before.items.size() + static_cast<size_t>(reward.items))
            return Failed(bot, mark, "adventure 1-1: the reward's items are not listed");
        given += ", " + Num(reward.items) + " items";
    }
    const Ledger& after = bot.GetLedger();
    std::string line =
        "adventure 1-1 " + fought + ", " + Num(star) + (star == 1 ? " star" : " stars");
    // A battle not won reports only the action points it kept.
    if (!won)
        return StepResult::Done(line + ", action points " + Num(after.at) + " kept");
    return StepResult::Done(line + ", action points " + Num(before.at) + " -> " + Num(after.at) +
                            ", silver " + Num(before.silver) + " -> " + Num(after.silver) +
                            ", exp " + Num(before.exp) + " -> " + Num(after.exp) +
                            (levelled ? ", level " + Num(after.level) : "") + given);
}

StepResult GmItemStep(Bot& bot, const ScriptServices& services) {
    const size_t mark = bot.Mark();
    if (bot.GetLedger().lineup.empty())
        return Failed(bot, mark, "item: no line-up hero to wear it");
    // The item goes to the first hero in the line-up.
    const int64_t hero = bot.GetLedger().lineup.front();
    int64_t wearer = 0;
    // Listing before the GM request records the item set to compare with, so the new item is the
    // id missing from it.
    if (!ListItems(bot, 0, &wearer))
        return Failed(bot, mark, "item list: no reply");
    const std::set<int64_t> before = bot.GetLedger().items;
    Data fields;
    fields["type"] = services.itemType;
    fields["tempid"] = services.itemTemplate;
    StepResult gm = AskGm(bot, services, "addequipment", fields, mark);
    if (!gm.ok)
        return gm;
    if (!ListItems(bot, 0, &wearer))
        return Failed(bot, mark, "item list: no reply");
    const std::set<int64_t>& items = bot.GetLedger().items;
    int64_t item = 0;
    // If several ids were new, the last one in set order is kept, but the size check then fails
    // the step.
    for (int64_t id : items) {
        if (before.count(id) == 0)
            item = id;
    }
    if (items.size() != before.size() + 1 || item == 0)
        return Failed(bot, mark, "item list: the GM's item is not listed");
    Data request;
    request["heroid"] = hero;
    request["type"] = services.itemType;
    request["id"] = item;
    if (!bot.Send(kHeroTable, 4, request))
        return Failed(bot, mark, "equip: the gate has no link");
    // Equipping has no reply: the item list names its wearer.
    if (!ListItems(bot, item, &wearer))
        return Failed(bot, mark, "item list: no reply");
    if (wearer != hero)
        return Failed(bot, mark, "equip: item " + Num(item) + " is worn by " + Num(wearer));
    return StepResult::Done("item " + Num(item) + " (kind " + Num(services.itemType) +
                            ", template " + Num(services.itemTemplate) +
                            ") given by GM addequipment, worn by hero " + Num(hero));
}

StepResult TrainingStep(Bot& bot, const ScriptServices& services) {
    const size_t mark = bot.Mark();
    if (bot.GetLedger().lineup.empty())
        return Failed(bot, mark, "training: no line-up hero");
    const int64_t hero = bot.GetLedger().lineup.front();
    Data fields;
    // services.pillsPerUnit of pillMaterial are given. After one training of num 1 the count must
    // be 0, so that training must use up the whole gift.
    fields["tempid"] = services.pillMaterial;
    fields["num"] = services.pillsPerUnit;
    StepResult gm = AskGm(bot, services, "addmaterial", fields, mark);
    if (!gm.ok)
        return gm;
    Data request;
    request["heroid"] = hero;
    request["num"] = 1;
    request["isspec"] = 0;
    Data rolled;
    // The roll and its acceptance are two requests. The rolled data is kept only for the line, and
    // the acceptance with isagree 1 goes on protocol 4.
    if (!bot.Ask(kHeroTrain, 0, request, 1, &rolled, 5))
        return Failed(bot, mark, "training: no reply");
    if (rolled["code"].ToInt() != 0 || !rolled.HaveKey("data"))
        return Failed(bot, mark, "training: refused");
    Data result = rolled["data"];
    Data accept;
    accept["heroid"] = hero;
    accept["isagree"] = 1;
    Data after;
    if (!bot.Ask(kHeroTrain, 4, accept, 5, &after, 5))
        return Failed(bot, mark, "training accepted: no reply");
    // The acceptance's answer must name the same hero.
    if (after["heroid"].ToNumber() != hero)
        return Failed(bot, mark, "training accepted: another hero answered");
    // The pills are spent: none is left of the GM's.
    Data count;
    count["tempid"] = services.pillMaterial;
    Data left;
    if (!bot.Ask(kMaterial, 2, count, 3, &left))
        return Failed(bot, mark, "pill count: no reply");
    if (left["num"].ToInt() != 0)
        return Failed(bot, mark, "training: " + Num(left["num"].ToInt()) + " pills left");
    return StepResult::Done(
        "training of hero " + Num(hero) + " accepted with " + Num(services.pillsPerUnit) +
        " pills from GM addmaterial: " + Num(result["value1"].ToInt()) + " points from attribute " +
        Num(result["type1"].ToInt()) + " to " + Num(result["type2"].ToInt()) + ", potential now " +
        Num(after["potent"].ToInt()));
}

StepResult GmMailStep(Bot& bot, const ScriptServices& services) {
    const size_t mark = bot.Mark();
    Data silver;
    // The reward is a list with one Silver entry worth services.mailSilver, using the same name
    // and value keys that SumReward reads.
    silver["name"] = "Silver";
    silver["value"] = services.mailSilver;
    Data reward;
    reward.Push(silver);
    Data fields;
    fields["title"] = "Bot reward";
    fields["text"] = "Silver for bot " + Num(bot.Number());
    fields["datatype"] = 2;
    fields["ispop"] = 0;
    fields["reward"] = reward;
    StepResult gm = AskGm(bot, services, "sendmail", fields, mark);
    if (!gm.ok)
        return gm;
    // Protocol 4 of kMail is awaited as the new mail's push before the list is read.
    if (!bot.WaitFor(kMail, 4, nullptr))
        return Failed(bot, mark, "mail: no new mail pushed");
    int64_t mail = 0;
    if (!ListMails(bot, &mail, nullptr))
        return Failed(bot, mark, "mail list: no reply");
    // The newest open mail, by highest id, is taken to be the GM's.
    if (mail == 0)
        return Failed(bot, mark, "mail list: the GM's mail is not listed");
    const int silverBefore = bot.GetLedger().silver;
    Data take;
    take["id"] = mail;
    if (!bot.Send(kMail, 3, take))
        return Failed(bot, mark, "take mail: the gate has no link");
    // Taking has no reply: the reward's silver is pushed.
    if (!bot.WaitFor(kGold, 1, nullptr))
        return Failed(bot, mark, "take mail: no silver pushed");
    std::set<int64_t> taken;
    int64_t open = 0;
    if (!ListMails(bot, &open, &taken))
        return Failed(bot, mark, "mail list: no reply");
    // The second listing fills taken, and the mail must now be in it.
    if (taken.count(mail) == 0)
        return Failed(bot, mark, "mail list: mail " + Num(mail) + " not taken");
    const Ledger& ledger = bot.GetLedger();
    // The silver must rise by exactly services.mailSilver; any other change fails the step.
    if (ledger.silver != silverBefore + services.mailSilver)
        return Failed(bot, mark, "take mail: silver " + Num(ledger.silver));
    return StepResult::Done("mail " + Num(mail) + " from GM sendmail taken: silver " +
                            Num(silverBefore) + " -> " + Num(ledger.silver) + ", " +
                            Num(ledger.mails) + " mails waiting");
}

// The order matters. Login sets the playerid that the console and GM steps use. Console hero and
// free draw supply heroes for the line-up, which adventure, gm item and training then use. The
// third field marks steps that need the console, the fourth those that need GM.
std::vector<Step> Steps() {
    return {
        {"login", LogInStep},
        {"check-in", CheckinStep},
        {"material list", MaterialListStep},
        {"console hero", ConsoleHeroStep, true},
        {"console exp", ConsoleExpStep, true},
        {"free draw", FreeDrawStep},
        {"line-up", LineupStep},
        // The line-up is the battle's side.
        {"adventure", AdventureStep},
        {"gm item", GmItemStep, false, true},
        {"training", TrainingStep, false, true},
        {"gm mail", GmMailStep, false, true},
    };
}

// Runs each step on every bot before the next step begins. A step that needs a missing service is
// skipped for all bots. The first failure stops the script at once, without the ledger lines.
bool PlayScript(BotLink& link, const std::vector<Step>& steps, const ScriptServices& services,
                FILE* out) {
    for (const Step& step : steps) {
        if (step.needsConsole && !services.console) {
            fprintf(out, "bots: step \"%s\" skipped: no server console\n", step.name.c_str());
            continue;
        }
        if (step.needsGm && services.gm == nullptr) {
            fprintf(out, "bots: step \"%s\" skipped: no GM web client\n", step.name.c_str());
            continue;
        }
        for (auto& bot : link.Bots()) {
            const StepResult result = step.run(*bot, services);
            if (!result.ok) {
                fprintf(out, "bot %d: %s FAILED: %s\n", bot->Number(), step.name.c_str(),
                        result.line.c_str());
                // Output is flushed after each bot, so progress shows while the script runs.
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
