// Nothing the server confirmed is lost on the way to the logic database server: a peer
// that stops reading (a database busy with a backup or a lock), "quit" while it reads
// nothing, a start-up that never reached it or ended before its reads, and a change whose
// statement could not be sent at all. The korvath program with its stand-ins, driven
// through the GM web port and the console.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <numeric>
#include <sstream>
#include <string>
#include <vector>

#include "framework/foundation/data.h"
#include "services/gm_web_fixture.h"

namespace {

using namespace korvath_test;  // NOLINT: the fixture's helpers
using Talvik::Data;

constexpr size_t kNoticeBytes = 60000;
const std::string kBlocked = Refused("LogicDBServer待发送语句超过上限,请稍后再试");

std::vector<int> OneTo(int count) {
    std::vector<int> numbers(static_cast<size_t>(count));
    std::iota(numbers.begin(), numbers.end(), 1);
    return numbers;
}

// The ids of the notice inserts in the texts, in order.
std::vector<int> NoticeIds(const std::vector<std::string>& statements) {
    std::vector<int> ids;
    for (const std::string& sql : statements) {
        const size_t at = sql.find("insert into NoticeManager(id,quhao,title,text) values(");
        if (at != std::string::npos) {
            ids.push_back(std::atoi(sql.c_str() + sql.find("values(", at) + 7));
        }
    }
    return ids;
}

// The batches of a script as an operator's tool cuts it: at every line that is "GO" alone.
std::vector<std::string> Batches(const std::string& script) {
    std::vector<std::string> batches;
    std::string batch;
    std::istringstream in(script);
    for (std::string line; std::getline(in, line);) {
        if (line == "GO") {
            batches.push_back(batch);
            batch.clear();
        } else {
            batch += batch.empty() ? line : "\n" + line;
        }
    }
    return batches;
}

class StatementDurabilityTest : public GmWebTest {
  protected:
    // The request, reading the server's output meanwhile: the console shows every body
    // whole, and a long one would otherwise fill the pipe before the reply is sent.
    std::string AskDraining(const std::string& body) {
        PeerSocket web = PeerSocket::Connect(webPort_);
        EXPECT_TRUE(web.WriteAll(Post(body)));
        for (int waited = 0; waited < 6000 && !web.Readable(0); ++waited) {
            server_->ReadFor(10);
        }
        return BodyOf(ReadReply(web));
    }
    std::string AddNotice(int n, size_t bytes = kNoticeBytes) {
        return AskDraining(Body("addnotice", "\"quhao\":0,\"title\":\"t" + std::to_string(n) +
                                                 "\",\"text\":\"" + std::string(bytes, 'n') +
                                                 "\""));
    }
    std::vector<int> ReceivedNoticeIds() {
        return NoticeIds(StatementsHolding("insert into NoticeManager"));
    }
    // A field of the server's /proc status in kB (VmRSS, VmHWM).
    int64_t MemoryKb(const std::string& field) {
        std::ifstream status("/proc/" + std::to_string(server_->Pid()) + "/status");
        for (std::string line; std::getline(status, line);) {
            if (line.rfind(field + ":", 0) == 0) {
                return std::atoll(line.c_str() + field.size() + 1);
            }
        }
        ADD_FAILURE() << field << " not found";
        return 0;
    }
    // The file "quit" wrote the unsent statements to; empty when there is none.
    std::string UnsentFile() {
        for (const auto& entry : std::filesystem::directory_iterator(folder_.Path())) {
            if (entry.path().filename().string().rfind("LogicDBServer_unsent_", 0) == 0) {
                std::ifstream file(entry.path(), std::ios::binary);
                std::stringstream text;
                text << file.rdbuf();
                return text.str();
            }
        }
        return "";
    }
    // A cheap request of the client (its material list) is answered.
    bool ClientAnswered() {
        Data request;
        request["type"] = 2;
        const size_t before = RepliesTo(kClient, 10, 1).size();
        EXPECT_TRUE(gate_.SendClientMsg(kClient, 10, 0, request));
        return Eventually([&] { return RepliesTo(kClient, 10, 1).size() > before; });
    }
    // The number of notices a client is shown.
    size_t NoticesShown() {
        const size_t before = RepliesTo(kClient, 9, 1).size();
        EXPECT_TRUE(gate_.SendClientMsg(kClient, 9, 0, Data()));
        EXPECT_TRUE(Eventually([&] { return RepliesTo(kClient, 9, 1).size() > before; }));
        return static_cast<size_t>(RepliesTo(kClient, 9, 1).back().GetNum());
    }
};

// Tens of MB of notices while the logic database server reads nothing: each is answered,
// and once it reads again every insert arrives exactly once, in order, on the same link,
// and every row is stored.
TEST_F(StatementDurabilityTest, NoticesMadeWhileTheDatabaseReadsNothingArriveWholeAfterwards) {
    StartWeb();
    const uint64_t links = logicDb_.LinksAccepted();
    logicDb_.StopReading();
    const int count = 400;
    for (int n = 1; n <= count; ++n) {
        ASSERT_EQ(AddNotice(n), kOk) << n;
    }
    logicDb_.ResumeReading();
    ASSERT_TRUE(Eventually([&] { return ReceivedNoticeIds().size() >= count; }, 120));
    EXPECT_EQ(ReceivedNoticeIds(), OneTo(count));
    EXPECT_EQ(logicDb_.LinksAccepted(), links) << "the link was never reset";
    EXPECT_EQ(logicDb_.Failures(), 0u);
    EXPECT_EQ(GameDbRow("select count(*) as n from NoticeManager")["n"].ToNumber(), count);
}

// Past the backlog's bound during a stall: the alert, client messages and GM changes
// refused, the memory within the bound; once the peer reads again and the backlog is
// under half the bound, play resumes and every accepted notice is stored in order.
TEST_F(StatementDurabilityTest, PastTheBoundDuringAStallPlayPausesAndResumesUnderHalf) {
    // Freed memory is given back at once, so the resident size shows what is held.
    const char* asan = std::getenv("ASAN_OPTIONS");
    const std::string saved = asan != nullptr ? asan : "";
    setenv("ASAN_OPTIONS", (saved + ":quarantine_size_mb=4").c_str(), 1);
    StartWeb("dbserver_backlog_bytes = 4194304\n");
    setenv("ASAN_OPTIONS", saved.c_str(), 1);
    LogInPlayer();
    const int64_t before = MemoryKb("VmRSS");

    logicDb_.StopReading();
    int accepted = 0;
    std::string refused;
    for (int n = 1; n <= 1000 && refused.empty(); ++n) {
        const std::string reply = AddNotice(n);
        if (reply == kOk) {
            ++accepted;
        } else {
            refused = reply;
        }
    }
    EXPECT_EQ(refused, kBlocked);
    EXPECT_TRUE(Printed("警报:逻辑服务器待发送SQL超过上限,暂停处理客户端消息"));
    EXPECT_EQ(AskDraining(Body("checkgm", "")), "{\"gmid\":1,\"code\":\"success\"}")
        << "reads still run";
    Data request;
    request["type"] = 2;
    ASSERT_TRUE(gate_.SendClientMsg(kClient, 10, 0, request));
    EXPECT_TRUE(Printed("LogicDBServer待发送语句超过上限,客户端消息被丢弃"));
    // What the notices themselves hold (twice: stored and on their way), the bound and
    // the window, and room for the rest of the process.
    const int64_t grown = MemoryKb("VmHWM") - before;
    const int64_t allowed =
        (2 * accepted * static_cast<int64_t>(kNoticeBytes) + 4194304 + (1 << 20) + (48 << 20)) /
        1024;
    EXPECT_LT(grown, allowed) << accepted << " notices accepted";

    logicDb_.ResumeReading();
    EXPECT_TRUE(Printed("LogicDBServer待发送语句已低于上限的一半,恢复处理客户端消息"));
    EXPECT_TRUE(ClientAnswered()) << "client messages are taken again";
    ASSERT_TRUE(Eventually(
        [&] { return ReceivedNoticeIds().size() >= static_cast<size_t>(accepted); }, 120));
    EXPECT_EQ(ReceivedNoticeIds(), OneTo(accepted));
    EXPECT_EQ(AddNotice(accepted + 1), kOk);
}

// An account answer that comes while the backlog is past its bound refuses that login,
// and counts as its answer: once the client has left and the backlog is under its bound
// again, a new connection on the same client id is answered as itself.
TEST_F(StatementDurabilityTest, ALoginRefusedPastTheBoundLeavesNothingDueOnItsReusedId) {
    StartWeb("dbserver_backlog_bytes = 1\n");
    const unsigned client = 30;
    account_.HoldAnswers(true);
    Data request;
    request["key"] = "30";
    request["yuanshiquhao"] = kZone;
    ASSERT_TRUE(gate_.SendClientMsg(client, 2, 0, request));
    ASSERT_TRUE(account_.WaitHeld(1));

    logicDb_.StopReading();
    std::string refused;
    for (int n = 1; n <= 1000 && refused.empty(); ++n) {
        const std::string reply = AddNotice(n);
        if (reply != kOk) {
            refused = reply;
        }
    }
    ASSERT_EQ(refused, kBlocked);
    account_.HoldAnswers(false);
    account_.ReleaseAnswers();
    EXPECT_TRUE(Printed("LogicDBServer待发送语句超过上限,拒绝登录")) << server_->Output();
    ASSERT_TRUE(gate_.SendClientLeave(client));
    logicDb_.ResumeReading();
    EXPECT_TRUE(Printed("LogicDBServer待发送语句已低于上限的一半,恢复处理客户端消息"));
    EXPECT_TRUE(RepliesTo(client, 2, 1).empty()) << "the refused login is not answered";

    Data reply;
    ASSERT_TRUE(LogIn(client, "31", kZone, &reply)) << server_->Output();
    EXPECT_EQ(reply["info"]["playerid"].ToNumber(), 31005);
    EXPECT_EQ(RepliesTo(client, 2, 1).size(), 1u);
    EXPECT_EQ(LoadsOf(31005), 1u) << "its load is asked for its own account";
    EXPECT_EQ(LoadsOf(30005), 0u);
}

// "quit" while the peer reads nothing: the server exits with 0 in the time allowed, and
// what the peer reads afterwards and what the unsent file holds are every statement made,
// in order, none twice; a mail text holding "GO" lines stays one batch of the file.
TEST_F(StatementDurabilityTest, QuitDuringAStallWritesWhatNeverLeftToTheFileInOrder) {
    StartWeb();
    LogInPlayer();
    logicDb_.StopReading();
    const int count = 250;
    for (int n = 1; n <= count; ++n) {
        ASSERT_EQ(AddNotice(n), kOk) << n;
    }
    ASSERT_EQ(AskDraining(ForPlayer("sendmail",
                                    "\"title\":\"t\",\"text\":\"a\nGO\nb\","
                                    "\"datatype\":1,\"ispop\":0")),
              kOk);
    server_->WriteLine("quit");
    const ProcessResult result = server_->Wait(90);
    server_.reset();
    EXPECT_TRUE(result.ExitedWith(0)) << result.output;
    logicDb_.ResumeReading();
    ASSERT_TRUE(logicDb_.WaitNoLinks(60));

    const std::vector<std::string> batches = Batches(UnsentFile());
    ASSERT_FALSE(batches.empty()) << "the stall left statements behind";
    EXPECT_NE(result.output.find(Shown("LogicDBServer未发出") + std::to_string(batches.size()) +
                                 Shown("条语句,已按顺序写入文件")),
              std::string::npos)
        << result.output;
    std::vector<int> ids = ReceivedNoticeIds();
    const std::vector<int> unsent = NoticeIds(batches);
    ids.insert(ids.end(), unsent.begin(), unsent.end());
    EXPECT_EQ(ids, OneTo(count));
    size_t mails = StatementsHolding("insert into Mail(").size();
    for (const std::string& batch : batches) {
        if (batch.find("insert into Mail(") != std::string::npos) {
            ++mails;
            EXPECT_NE(batch.find("'a'+CHAR(10)+'GO'+CHAR(10)+'b'"), std::string::npos) << batch;
        }
    }
    EXPECT_EQ(mails, 1u);
}

// A logic database server that reads nothing and then goes away (a restart: its links
// close with their input unread, so the server's side is reset), three times over: once
// it reads again every notice arrives once, in order, except at most those that were
// wholly or partly in what the stand-in had received and never read at each reset.
TEST_F(StatementDurabilityTest, ADatabaseGoneWhileItReadsNothingLosesOnlyWhatItHadReceived) {
    StartWeb();
    logicDb_.StopReading();
    const uint64_t links = logicDb_.LinksAccepted();
    const int perRound = 30;
    int made = 0;
    for (int round = 1; round <= 3; ++round) {
        SCOPED_TRACE(round);
        for (int n = 0; n < perRound; ++n) {
            ASSERT_EQ(AddNotice(++made), kOk) << made;
        }
        logicDb_.ResetWithInputUnread();
        ASSERT_TRUE(logicDb_.WaitAccepted(links + static_cast<uint64_t>(round), 60))
            << "the server came back";
    }
    logicDb_.ResumeReading();
    Settle();
    const std::vector<int> ids = ReceivedNoticeIds();
    ASSERT_FALSE(ids.empty());
    EXPECT_EQ(ids.back(), made) << "the last notice arrived";
    EXPECT_TRUE(std::adjacent_find(ids.begin(), ids.end(), std::greater_equal<int>()) == ids.end())
        << "in order, none twice";
    uint64_t unreadNotices = 0;
    for (const uint64_t unread : logicDb_.UnreadAtResets()) {
        unreadNotices += unread / kNoticeBytes + 2;  // wholly, and cut at either end
    }
    EXPECT_LE(static_cast<uint64_t>(made) - ids.size(), unreadNotices)
        << ids.size() << " of " << made << " notices arrived";
    EXPECT_EQ(logicDb_.Failures(), 0u);
}

// "quit" while the peer reads nothing, and the peer then gone without reading: the file
// holds every notice the peer had not acknowledged, after those it read; only those
// wholly in what it had received and never read are lost.
TEST_F(StatementDurabilityTest, QuitDuringAStallThenTheDatabaseGoneKeepsWhatItNeverAcknowledged) {
    StartWeb();
    logicDb_.StopReading();
    const int count = 100;
    for (int n = 1; n <= count; ++n) {
        ASSERT_EQ(AddNotice(n), kOk) << n;
    }
    server_->WriteLine("quit");
    const ProcessResult result = server_->Wait(90);
    server_.reset();
    EXPECT_TRUE(result.ExitedWith(0)) << result.output;
    logicDb_.ResetWithInputUnread();

    const std::vector<int> unsent = NoticeIds(Batches(UnsentFile()));
    ASSERT_FALSE(unsent.empty()) << "the stall left notices behind";
    std::vector<int> tail(unsent.size());
    std::iota(tail.begin(), tail.end(), unsent.front());
    EXPECT_EQ(unsent, tail) << "in order, none twice, up to the last";
    EXPECT_EQ(unsent.back(), count);
    const std::vector<int> received = ReceivedNoticeIds();
    EXPECT_EQ(received, OneTo(static_cast<int>(received.size())));
    const std::vector<uint64_t> unread = logicDb_.UnreadAtResets();
    ASSERT_EQ(unread.size(), 1u);
    EXPECT_LE(static_cast<uint64_t>(unsent.front()) - 1 - received.size(), unread[0] / kNoticeBytes)
        << unread[0] << " bytes received and never read";
}

// A start-up that never reached the logic database server: what the console made
// meanwhile is written to the unsent file at "quit", with its count printed.
TEST_F(StatementDurabilityTest, AStartUpThatNeverReachedTheDatabaseKeepsWhatTheConsoleMade) {
    logicDb_.Stop();
    LaunchServer();
    ASSERT_TRUE(server_->WaitForLine(Shown("连接LogicDBServer失败"), 120)) << server_->Output();
    server_->WriteLine("addqu 9 east 1");
    server_->WriteLine("quit");
    const ProcessResult result = server_->Wait(60);
    server_.reset();
    EXPECT_TRUE(result.ExitedWith(0)) << result.output;
    EXPECT_NE(result.output.find(Shown("LogicDBServer未发出1条语句,已按顺序写入文件")),
              std::string::npos)
        << result.output;
    const std::vector<std::string> batches = Batches(UnsentFile());
    ASSERT_EQ(batches.size(), 1u);
    EXPECT_NE(batches[0].find("QuBiao"), std::string::npos) << batches[0];
}

// Statements that never reached the logic database server and cannot be written to
// their file: the line, a failure status for the supervisor, and no file left that holds
// only part of them.
TEST_F(StatementDurabilityTest, AnUnsentFileThatCannotBeWrittenEndsInAFailureStatus) {
    struct Row {
        const char* name;
        bool folderGone;       // nothing can be made in it, not even by root
        rlim_t fileSizeLimit;  // a disk that takes only the first bytes
    };
    const Row rows[] = {
        {"the disk takes only part of the file", false, 20},
        {"the work folder is gone (last: the folder goes with it)", true, RLIM_INFINITY},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        logicDb_.Stop();
        LaunchServer("", row.fileSizeLimit);
        ASSERT_TRUE(server_->WaitForLine(Shown("连接LogicDBServer失败"), 120)) << server_->Output();
        server_->WriteLine("addqu 9 east 1");
        ASSERT_TRUE(server_->WaitForLine(Shown("完毕"), 60)) << server_->Output();
        if (row.folderGone) {
            std::filesystem::remove_all(folder_.Path());
        }
        server_->WriteLine("quit");
        const ProcessResult result = server_->Wait(60);
        server_.reset();
        EXPECT_TRUE(result.ExitedWith(3)) << result.output;
        EXPECT_NE(result.output.find(Shown("LogicDBServer未发出1条语句,写入文件")),
                  std::string::npos)
            << result.output;
        if (!row.folderGone) {
            EXPECT_EQ(UnsentFile(), "") << "nothing partial is left under its name";
        }
    }
}

// A start-up that ended before its reads (the log server down) with snatching on: "quit"
// saves no manager over rows it never read.
TEST_F(StatementDurabilityTest, AStartUpEndedBeforeItsReadsSavesNoManagerOverStoredRows) {
    log_.Stop();
    LaunchServer("def_sf_enable = 1\n");
    ASSERT_TRUE(server_->WaitForLine(Shown("连接LogServer失败"), 120)) << server_->Output();
    server_->WriteLine("quit");
    const ProcessResult result = server_->Wait(60);
    server_.reset();
    EXPECT_TRUE(result.ExitedWith(0)) << result.output;
    ASSERT_TRUE(logicDb_.WaitNoLinks(60));
    EXPECT_TRUE(StatementsHolding("SnatchFragment").empty());
}

// A notice whose statement would not fit one frame (600,000 quotes, doubled by quoting)
// is refused before anything changed: nothing stored, pushed or kept.
TEST_F(StatementDurabilityTest, ANoticePastOneFrameIsRefusedBeforeAnythingChanges) {
    StartWeb();
    LogInPlayer();
    const std::string quotes(600000, '\'');
    EXPECT_EQ(
        AskDraining(Body("addnotice", "\"quhao\":0,\"title\":\"t\",\"text\":\"" + quotes + "\"")),
        Err("1", -1));
    EXPECT_EQ(AddNotice(1, 10), kOk);
    ASSERT_TRUE(Eventually([&] { return !ReceivedNoticeIds().empty(); }));
    EXPECT_EQ(ReceivedNoticeIds(), std::vector<int>{1}) << "the refused one took no id";
    EXPECT_EQ(RepliesTo(kClient, 9, 2).size(), 1u) << "one push, for the notice kept";
    EXPECT_EQ(NoticesShown(), 1u);
}

}  // namespace
