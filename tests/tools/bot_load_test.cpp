// The bots' load mode: a few bots log in and send the cheap requests of a player for a
// couple of seconds, to the server and to the echo peer the benchmark's floor uses; the
// load reports what was answered and counts what was not as failed.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "support/process_runner.h"
#include "tools/bots/bot_load.h"
#include "tools/local_stack/run_folder.h"
#include "tools/local_stack/server_stack.h"
#include "tools/peers/echo_peer.h"

namespace {

using korvath_bots::LoadCounts;
using korvath_bots::LoadGate;
using korvath_bots::LoginPlan;
using korvath_test::ProgramPath;

LoginPlan ThreeBots() {
    LoginPlan plan;
    plan.bots = 3;
    plan.logins = 3;
    plan.keyBase = 7000000;
    return plan;
}

korvath_bots::LoadOptions ShortLoad(const LoginPlan& plan) {
    korvath_bots::LoadOptions load;
    load.clients = korvath_bots::Clients(plan);
    load.mix = korvath_bots::CheapMix();
    load.rate = 150;
    load.window = 2;
    load.seconds = 2;
    return load;
}

TEST(BotLoadTest, TheServerAnswersEveryRequestOfAShortLoad) {
    auto owned = std::make_unique<LoadGate>();
    LoadGate* gate = owned.get();
    korvath_local::ServerStack stack(std::move(owned));
    std::string error;
    ASSERT_TRUE(stack.Start(ProgramPath("korvath"), ProgramPath("data"), &error)) << error;

    LoginPlan plan = ThreeBots();
    plan.tick = [&stack] { stack.Drain(); };
    std::vector<int64_t> players;
    const LoadCounts logins = korvath_bots::LogIn(*gate, plan, &players);
    EXPECT_EQ(logins.answered, 3u);
    EXPECT_EQ(logins.failed, 0u);
    EXPECT_EQ(players.size(), 3u);

    korvath_bots::LoadOptions load = ShortLoad(plan);
    int ticks = 0;
    load.tick = [&](const LoadCounts&) {
        ++ticks;
        stack.Drain();
    };
    const LoadCounts counts = korvath_bots::RunLoad(*gate, load);
    EXPECT_GT(counts.answered, 0u);
    EXPECT_EQ(counts.failed, 0u);
    EXPECT_EQ(counts.answered, counts.sent);
    EXPECT_GT(ticks, 0);
    EXPECT_NE(korvath_bots::LoadLine(3, counts).find("failed 0,"), std::string::npos);

    std::string line;
    ASSERT_TRUE(stack.Ask("ol", "在线:", &line));
    EXPECT_EQ(korvath_local::NumberAtEnd(line), 3) << line;
    EXPECT_GT(stack.ResidentKb(), 0);
    EXPECT_GE(stack.CpuSeconds(), 0);
    EXPECT_TRUE(stack.Quit(&error)) << error;
}

TEST(BotLoadTest, TheEchoPeerAnswersEachRequestWithItsOwnKind) {
    LoadGate gate;
    const int port = korvath_local::PickPort();
    ASSERT_TRUE(gate.Start(port));
    korvath_peers::EchoPeer echo;
    ASSERT_TRUE(echo.Start(port));
    ASSERT_TRUE(gate.WaitFrames(0, 1));
    EXPECT_EQ(gate.Frames()[0].data["servertype"].ToInt(), 1);

    LoginPlan plan = ThreeBots();
    plan.echo = true;
    const LoadCounts logins = korvath_bots::LogIn(gate, plan);
    EXPECT_EQ(logins.answered, 3u);
    EXPECT_EQ(logins.failed, 0u);

    korvath_bots::LoadOptions load = ShortLoad(plan);
    load.echo = true;
    const LoadCounts counts = korvath_bots::RunLoad(gate, load);
    EXPECT_GT(counts.answered, 0u);
    EXPECT_EQ(counts.failed, 0u);
    EXPECT_EQ(counts.answered, counts.sent);
    EXPECT_EQ(echo.Answered(), logins.sent + counts.sent);

    // Waiting for the server's kinds of reply, the echoes answer nothing: every request
    // fails once its time is up, and the load still ends.
    load.echo = false;
    load.seconds = 0.3;
    load.replySeconds = 1;
    const LoadCounts unanswered = korvath_bots::RunLoad(gate, load);
    EXPECT_GT(unanswered.sent, 0u);
    EXPECT_EQ(unanswered.answered, 0u);
    EXPECT_EQ(unanswered.failed, unanswered.sent);
    echo.Stop();
}

}  // namespace
