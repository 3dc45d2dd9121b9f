#pragma once
// What a client reads from a battle report: the list of records {"p", "d"} the battle
// wrote, the sides (record 0's "group1" and "group2"), the round begun last (record 4's
// "round") and the winning side (record 12's "wingroupid"; side 1 is the player). The
// report ends with record 1.

#include <cstdint>
#include <map>

#include "framework/foundation/data.h"

namespace korvath_bots {

struct BattleOutcome {
    bool complete = false;           // an end record and a winner record were found
    int wingroupid = 0;              // 0: no winner
    int round = 0;                   // 0: no round begun
    int64_t side1 = 0;               // side 1's player id
    std::map<int, int> side1Heroes;  // side 1's position -> hero template
};

BattleOutcome ReadBattleReport(const Talvik::Data& report);

// The stars a battle earns, as the client shows them: 3 for a win in round 1, 2 in round
// 2, 1 later, none for a battle not won.
int StarsOf(const BattleOutcome& outcome);

}  // namespace korvath_bots
