/*
 * Drives AccountAnswers through scripted runs of asks, client leaves, gate losses, account-link
 * drops and answers, and checks the verdict each answer gets. Each row builds its own
 * AccountAnswers, replays its steps in order through a switch that maps each Op to one method, and
 * compares verdicts as names so a mismatch prints readably. Keys put a gate index above bit 24 and
 * a client id below it, so the same id on two gates gives two keys. After each row KeysForTest
 * must return zero, so no bookkeeping outlives the answers.
 */
#include "game/core/login/account_answers.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using Verdict = AccountAnswers::Verdict;

// One scripted event: only kAnswer checks a result, the other ops only change the state that later
// answers see.
enum class Op { kAsk, kLeave, kGateGone, kLinkDown, kAnswer };

struct Step {
    Op op;
    unsigned key = 0;                     // the gate index for kGateGone
    Verdict verdict = Verdict::kAwaited;  // for kAnswer
};

// Puts the gate in the top byte and the id in the low 24 bits: Key(1, 5) is 16777216 + 5 =
// 16777221 and Key(2, 5) is 33554437; ids must stay below 2^24 to leave the gate byte alone.
constexpr unsigned Key(unsigned gate, unsigned id) {
    return (gate << 24) + id;
}

// kA sits on gate 1, so GateGone(1) reaches kA and leaves kB on gate 2 untouched.
constexpr unsigned kA = Key(1, 5);
constexpr unsigned kB = Key(2, 5);  // the same id on another gate

Step Ask(unsigned key) {
    return {Op::kAsk, key};
}
Step Leave(unsigned key) {
    return {Op::kLeave, key};
}
Step GateGone(unsigned gate) {
    return {Op::kGateGone, gate};
}
// Key stays 0 because LinkDown takes no key.
Step LinkDown() {
    return {Op::kLinkDown};
}
Step Answer(unsigned key, Verdict verdict) {
    return {Op::kAnswer, key, verdict};
}

// Gives each verdict a name so EXPECT_STREQ shows both sides; "?" covers a value outside the three
// enumerators.
const char* Shown(Verdict verdict) {
    switch (verdict) {
        case Verdict::kAwaited:
            return "awaited";
        case Verdict::kSkipped:
            return "skipped";
        case Verdict::kUnrequested:
            return "unrequested";
    }
    return "?";
}

// Each answer goes to the request it answers, whatever came between: a client leaving, its
// gate going, the id given to a new client, the account server's link dropping. Once every
// answer has come, no key is left behind.
TEST(AccountAnswers, EachAnswerGoesToTheRequestItAnswers) {
    struct Row {
        const char* name;
        std::vector<Step> steps;
    };
    // Answers in each row are listed in the order the asks were made, so the expected verdicts
    // follow the asks one by one: in "two clients in turn left" the two asks whose clients left
    // are skipped and only the third is awaited.
    const Row rows[] = {
        {"answered while the client is there", {Ask(kA), Answer(kA, Verdict::kAwaited)}},
        {"never asked", {Answer(kA, Verdict::kUnrequested)}},
        {"left, then answered", {Ask(kA), Leave(kA), Answer(kA, Verdict::kSkipped)}},
        {"left, answered, the reused id asks",
         {Ask(kA), Leave(kA), Answer(kA, Verdict::kSkipped), Ask(kA),
          Answer(kA, Verdict::kAwaited)}},
        {"left, the reused id asks before the answer",
         {Ask(kA), Leave(kA), Ask(kA), Answer(kA, Verdict::kSkipped),
          Answer(kA, Verdict::kAwaited)}},
        {"two asked, one answered before the leave",
         {Ask(kA), Ask(kA), Answer(kA, Verdict::kAwaited), Leave(kA), Ask(kA),
          Answer(kA, Verdict::kSkipped), Answer(kA, Verdict::kAwaited)}},
        {"two clients in turn left before their answers",
         {Ask(kA), Leave(kA), Ask(kA), Leave(kA), Ask(kA), Answer(kA, Verdict::kSkipped),
          Answer(kA, Verdict::kSkipped), Answer(kA, Verdict::kAwaited)}},
        {"a leave with nothing asked", {Leave(kA), Ask(kA), Answer(kA, Verdict::kAwaited)}},
        {"the gate goes, the reused id asks before the answer",
         {Ask(kA), Ask(kB), GateGone(1), Ask(kA), Answer(kA, Verdict::kSkipped),
          Answer(kA, Verdict::kAwaited), Answer(kB, Verdict::kAwaited)}},
        {"the gate goes, the reused id asks after the answer",
         {Ask(kA), GateGone(1), Answer(kA, Verdict::kSkipped), Ask(kA),
          Answer(kA, Verdict::kAwaited)}},
        {"the account link drops: nothing asked before is answered",
         {Ask(kA), Ask(kB), LinkDown(), Answer(kA, Verdict::kUnrequested)}},
        {"the account link drops: a leave before it skips nothing after",
         {Ask(kA), Leave(kA), LinkDown(), Ask(kA), Answer(kA, Verdict::kAwaited)}},
        {"the account link drops: a gate gone before it skips nothing after",
         {Ask(kA), GateGone(1), LinkDown(), Ask(kA), Answer(kA, Verdict::kAwaited)}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // A new object per row, so keys from one row cannot reach the next.
        AccountAnswers answers;
        int step = 0;
        for (const Step& s : row.steps) {
            // Counted from 1, so the failure message gives the step's place in the row.
            ++step;
            switch (s.op) {
                case Op::kAsk:
                    answers.Asked(s.key);
                    break;
                case Op::kLeave:
                    answers.ClientLeft(s.key);
                    break;
                case Op::kGateGone:
                    // The gate index rides in key and is narrowed to the int that GateGone takes.
                    answers.GateGone(static_cast<int>(s.key));
                    break;
                case Op::kLinkDown:
                    answers.LinkDown();
                    break;
                case Op::kAnswer:
                    EXPECT_STREQ(Shown(answers.Answered(s.key)), Shown(s.verdict))
                        << "step " << step;
                    break;
            }
        }
        // Every row answers each of its asks, so any key still held is bookkeeping left by a
        // leave, a lost gate or a dropped link.
        EXPECT_EQ(answers.KeysForTest(), 0u);
    }
}

}  // namespace
