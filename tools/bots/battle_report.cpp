/*
 * Reads a battle report, a list of records each with a kind "p" and data "d", into a BattleOutcome
 * in one pass, and turns an outcome into the stars the client shows. Only the scene, end, round
 * and winner kinds are read; a later round or winner record overwrites an earlier one.
 */
#include "tools/bots/battle_report.h"

namespace korvath_bots {

namespace {

constexpr int kScene = 0;
constexpr int kEnd = 1;
constexpr int kRound = 4;
constexpr int kWinner = 12;

}  // namespace

BattleOutcome ReadBattleReport(const Talvik::Data& report) {
    BattleOutcome outcome;
    if (!report.IsTable())
        return outcome;
    bool winner = false;
    bool end = false;
    for (int i = 0; i < report.GetNum(); ++i) {
        Talvik::Data record = *report.GetValue(i);
        if (!record.IsTable() || !record.HaveKey("p"))
            continue;
        const int p = record["p"].ToInt();
        // A record without "d" gets an empty Data, so the IsTable checks below skip it, except for
        // the end record, which needs no data.
        Talvik::Data d = record.HaveKey("d") ? record["d"] : Talvik::Data();
        if (p == kScene && d.IsTable() && d.HaveKey("group1") && d["group1"].IsTable()) {
            Talvik::Data& side = d["group1"];
            outcome.side1 = side.HaveKey("playerid") ? side["playerid"].ToNumber() : 0;
            Talvik::Data heroes = side.HaveKey("hero") ? side["hero"] : Talvik::Data();
            for (int h = 0; h < heroes.GetNum(); ++h) {
                Talvik::Data* hero = heroes.GetValue(h);
                if (hero->IsTable() && hero->HaveKey("tempid"))
                    outcome.side1Heroes[heroes.GetKey(h)->ToInt()] = (*hero)["tempid"].ToInt();
            }
        } else if (p == kRound && d.IsTable() && d.HaveKey("round")) {
            outcome.round = d["round"].ToInt();
        } else if (p == kWinner && d.IsTable() && d.HaveKey("wingroupid")) {
            outcome.wingroupid = d["wingroupid"].ToInt();
            winner = true;
        } else if (p == kEnd) {
            end = true;
        }
    }
    // Both records must appear, in either order; a report with a winner but no end record stays
    // incomplete.
    outcome.complete = winner && end;
    return outcome;
}

int StarsOf(const BattleOutcome& outcome) {
    if (outcome.wingroupid != 1)
        return 0;
    // A side-1 win in round 1 gives 3, round 2 gives 2, and any other round, for example 5, gives
    // 1.
    return outcome.round == 1 ? 3 : (outcome.round == 2 ? 2 : 1);
}

}  // namespace korvath_bots
