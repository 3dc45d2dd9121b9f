/*
 * Tests how Msg_DBServer reads logic-database answers. The tests cover which message ids OnMsg
 * acts on, a rename answer for a player not in memory, and how RenameAnswer reduces a reply. The
 * first test drives the LoadManager singleton with a replaced sender and a Waiter callback, so a
 * load answer can be seen reaching the code that asked for it.
 */
#include "game/core/load/msg_db_server.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/test_logics.h"
#include "framework/foundation/data.h"
#include "framework/foundation/singleton.h"
#include "game/core/load/load_manager.h"
#include "game/core/player/player.h"
#include "support/data_text.h"
#include "support/output_capture.h"

namespace {

using korvath_test::DataText;
using Talvik::Data;

class Waiter {
  public:
    // Records each player pointer handed back and discards the data.
    void OnLoaded(Player* player, Data /*data*/) { calls_.push_back(player); }
    std::vector<Player*> calls_;
};

Msg_DBServer* Messages() {
    return Talvik::SSingleton<Msg_DBServer>::Instance();
}

// Only messages 8 and 10 mean something; any other id, a request's own id included, is
// dropped without a trace and ends no load.
TEST(MsgDBServerTest, OnlyLoadAndRenameAnswersAreRead) {
    korvath_test::TestGame game;
    LoadManager* loads = Talvik::SSingleton<LoadManager>::Instance();
    // Clears loads left in the singleton by earlier tests, and replaces the sender with one that
    // returns true for every request.
    loads->ResetForTest();
    loads->SetSenderForTest([](const Data&) { return true; });
    const int64_t id = 8100001;
    Waiter waiter;
    loads->Load(id, &waiter, &Waiter::OnLoaded);
    Data answer;
    answer["playerid"] = id;
    answer["code"] = 1;

    korvath_test::OutputCapture capture;
    // Includes 7, 9 and 11 next to the two ids that are read, and -1, so only exact matches act.
    for (int other : {0, 1, 2, 7, 9, 11, -1}) {
        SCOPED_TRACE(other);
        Data copy = answer;
        Messages()->OnMsg(other, copy);
        EXPECT_TRUE(waiter.calls_.empty());
    }
    // Dropped ids print nothing to the console.
    EXPECT_TRUE(capture.ConsoleLines().empty());
    Messages()->OnMsg(8, answer);
    // An answer with code 1 still ends the load: the waiter is called once, with a null player.
    EXPECT_EQ(waiter.calls_, std::vector<Player*>{nullptr});
    // Restores the sender so the singleton does not keep this test's lambda.
    loads->SetSenderForTest(nullptr);
}

TEST(MsgDBServerTest, ARenameAnswerForAPlayerNotInMemoryIsPrintedAndIgnored) {
    korvath_test::TestGame game;
    Data answer;
    answer["code"] = 0;
    answer["name"] = "north";
    answer["playerid"] = 8100002;
    korvath_test::OutputCapture capture;
    Messages()->OnMsg(10, answer);
    EXPECT_NE(capture.ConsoleText().find("8100002不在内存中"), std::string::npos)
        << capture.ConsoleText();
}

TEST(MsgDBServerTest, OnlyCodeZeroLetsTheNameBeUsed) {
    struct Case {
        const char* name;
        Data code;  // nil: no code at all
        const char* answer;
    };
    // Only the integer 0 lets the name through. The text "0", a missing code and any other number
    // all become {code=1}, and the name is dropped.
    const std::vector<Case> cases = {
        {"free", 0, "{code=0,name=\"o'neil\"}"}, {"taken", 1, "{code=1}"},
        {"another refusal", 3, "{code=1}"},      {"no code", Data(), "{code=1}"},
        {"code as text", "0", "{code=1}"},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        Data reply;
        // A nil Data marks the case with no code, so the key is left out of the reply entirely.
        if (!row.code.IsNil()) {
            reply["code"] = row.code;
        }
        reply["name"] = "o'neil";
        reply["playerid"] = 1;
        EXPECT_EQ(DataText(Msg_DBServer::RenameAnswer(reply)), row.answer);
    }
}

}  // namespace
