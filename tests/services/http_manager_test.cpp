/*
 * Checks the web manager's request parsing, reply framing and deferred player runs while keeping
 * everything in process: SetUp swaps the manager's socket sender for a lambda that records each
 * send in sent_, and gives the load manager a sender that always reports success. Tests drive the
 * manager or an operation singleton directly and compare the captured bytes exactly with Reply,
 * which rebuilds the header the manager puts before a JSON body. TearDown removes both hooks and
 * resets the load manager, so the shared singletons carry no lambda or waiting load into the next
 * test.
 */
#include "game/services/http_manager.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstddef>
#include <string>
#include <vector>

#include "framework/foundation/data.h"
#include "framework/foundation/singleton.h"
#include "game/core/core_settings.h"
#include "game/core/load/load_manager.h"
#include "game/core/player/player.h"
#include "game/modules/player/mail.h"
#include "game/services/gm_commands.h"
#include "game/services/http.h"
#include "game/services/http_buffer.h"
#include "services/service_fixture.h"
#include "support/output_capture.h"

namespace {

using Talvik::Data;

// Builds the bytes expected for a body: a fixed status line and headers, then Content-Length set
// to the body's byte count. For the body {} the header therefore reads Content-Length: 2.
std::string Reply(const std::string& json) {
    return "HTTP/1.1 200 OK\r\nContent-Type: text/xml; charset=gb2312\r\nContent-Length: " +
           std::to_string(json.size()) + "\r\n\r\n" + json;
}

// The manager's replies are caught instead of sent; loads are asked of nobody.
class HttpManagerTest : public korvath_test::ServiceTest {
  protected:
    void SetUp() override {
        ServiceTest::SetUp();
        // Each send is stored with its connection id and a copy of exactly n bytes, so whole
        // replies can be compared, framing included.
        Manager()->SetSenderForTest([this](unsigned int connection, const char* bytes, size_t n) {
            sent_.push_back({connection, std::string(bytes, n)});
        });
        // Returning true makes every load request count as sent without any gate being involved,
        // so a player load can be queued with no server behind it.
        Loads()->SetSenderForTest([](const Data&) { return true; });
    }
    void TearDown() override {
        // The lambda installed in SetUp captures this fixture, so it must be cleared before the
        // fixture is destroyed or the singleton would keep a dangling capture.
        Manager()->SetSenderForTest(nullptr);
        Loads()->ResetForTest();
        Loads()->SetSenderForTest(nullptr);
        ServiceTest::TearDown();
    }
    static HttpManager* Manager() { return Talvik::SSingleton<HttpManager>::Instance(); }
    static LoadManager* Loads() { return Talvik::SSingleton<LoadManager>::Instance(); }

    struct Sent {
        unsigned int connection;
        std::string bytes;
    };
    std::vector<Sent> sent_;
};

TEST_F(HttpManagerTest, EveryOperationIsRegisteredOnceInItsOrder) {
    const std::vector<std::string> names = {
        "checkgm",       "updategmpsw",  "addqu",           "hequ",      "setxianshibiaozhi",
        "getplayerdata", "addpaomadeng", "deletepaomadeng", "addnotice", "deletenotice",
        "sendmail",      "setforbid",    "setviplevel",     "setlevel",  "addat",
        "addpower",      "adddex",       "addexp",          "addgold",   "addhero",
        "addequipment",  "addskill",     "addmaterial"};
    // The size check catches extra registrations and Find catches missing ones, so together they
    // require the table to match exactly.
    EXPECT_EQ(Manager()->GetMap().size(), names.size());
    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        const Http* operation = Manager()->Find(name);
        ASSERT_NE(operation, nullptr);
        // Only checkgm carries flag 0; every other operation carries 1.
        EXPECT_EQ(operation->flag, name == "checkgm" ? 0 : 1);
    }
    // Lookup is case-sensitive, so a differently cased name finds nothing.
    EXPECT_EQ(Manager()->Find("CheckGM"), nullptr);
}

// The framing of the web port never posts a request without its blank line; the manager
// refuses one all the same.
TEST_F(HttpManagerTest, RequestWithoutBlankLineIsAFormatError) {
    korvath_test::OutputCapture output;
    // The header block stops after the host line with no empty line, so the reply to connection 9
    // is the format error.
    Manager()->OnHttpRecv("POST / HTTP/1.1\r\nhost: x\r\n", 0, 9);
    ASSERT_EQ(sent_.size(), 1u);
    EXPECT_EQ(sent_[0].connection, 9u);
    EXPECT_EQ(sent_[0].bytes, Reply("{\"code\":\"error\",\"errorstring\":\"http协议格式错误\"}"));
}

TEST_F(HttpManagerTest, ReplyPastTheBufferIsRefusedNeverCut) {
    korvath_test::OutputCapture output;
    Data reply;
    reply["code"] = "success";
    // This single field is already as large as the buffer, so the reply is replaced by a short
    // error instead of being sent truncated.
    reply["big"] = std::string(Buffer::kSize, 'a');
    Manager()->Send(3, &reply);
    ASSERT_EQ(sent_.size(), 1u);
    EXPECT_EQ(sent_[0].bytes, Reply("{\"code\":\"error\",\"errorstring\":\"回复过大\"}"));

    // The largest body that fits, with its header and the terminating NUL, goes whole.
    const std::string header = Reply("");
    // Reply("") ends in Content-Length: 0. Dropping that one digit leaves the fixed part of the
    // header, to which the digits of the real length are added.
    const size_t headerWithoutLength = header.size() - 1;
    Data fits;
    const std::string frame = "{\"a\":\"\"}";
    const size_t room = Buffer::kSize - 1 - headerWithoutLength - 7 - frame.size();
    fits["a"] = std::string(room, 'b');
    Manager()->Send(3, &fits);
    ASSERT_EQ(sent_.size(), 2u);
    // A send of exactly kSize-1 bytes shows that one byte is kept for the NUL and that a reply
    // filling everything else is still sent.
    EXPECT_EQ(sent_[1].bytes.size(), Buffer::kSize - 1);
    EXPECT_EQ(sent_[1].bytes, Reply("{\"a\":\"" + std::string(room, 'b') + "\"}"));
}

TEST_F(HttpManagerTest, SuccessLeavesTheSecretsOutAndErrorGivesEmptyTextForNull) {
    Http* operation = Talvik::SSingleton<getplayerdata>::Instance();
    operation->connection = 4;
    Data extra;
    extra["key"] = "k";
    extra["protocol"] = "getplayerdata";
    extra["gmpsw"] = "p";
    extra["newpsw"] = "n";
    extra["code"] = 5;
    // Success echoes the extra fields except key, gmpsw and newpsw, and its own code of success
    // replaces the caller's code 5.
    operation->Success(&extra);
    // A null text becomes an empty errorstring, and errorcode follows it in the reply.
    operation->Error(nullptr, -1);
    ASSERT_EQ(sent_.size(), 2u);
    EXPECT_EQ(sent_[0].bytes, Reply("{\"protocol\":\"getplayerdata\",\"code\":\"success\"}"));
    EXPECT_EQ(sent_[1].bytes, Reply("{\"code\":\"error\",\"errorstring\":\"\",\"errorcode\":-1}"));
}

// Wraps an addgold request and the web connection to answer in the saved-context shape that
// OnPlayerLoaded receives.
Data Saved(unsigned int connection, int64_t playerid) {
    Data request;
    request["protocol"] = "addgold";
    request["playerid"] = playerid;
    request["gold"] = 5;
    Data saved;
    saved["connection"] = connection;
    saved["data"] = request;
    return saved;
}

TEST_F(HttpManagerTest, LoadedPlayerStillAbsentIsAnsweredAndNeverLoadedAgain) {
    Http* operation = Talvik::SSingleton<addgold>::Instance();
    Player loaded(777005);  // handed over by the load, yet not in the registry
    // A player object is handed over, yet looking the id up still fails. The request is answered
    // on the saved connection 12 with the no-player error, and no new load is queued.
    operation->OnPlayerLoaded(&loaded, Saved(12, 777005));
    ASSERT_EQ(sent_.size(), 1u);
    EXPECT_EQ(sent_[0].connection, 12u);
    EXPECT_EQ(sent_[0].bytes, Reply("{\"code\":\"error\",\"errorstring\":\"没有此玩家\","
                                    "\"errorcode\":-1}"));
    EXPECT_TRUE(Loads()->GetWaiting().empty());

    // A null player from a failed load gives the same reply, sent to its own connection 13.
    operation->OnPlayerLoaded(nullptr, Saved(13, 777005));
    ASSERT_EQ(sent_.size(), 2u);
    EXPECT_EQ(sent_[1].connection, 13u);
    EXPECT_EQ(sent_[1].bytes, sent_[0].bytes);
}

// A web connection's id is no gate's client key: a gate whose link closes does not drop
// the deferred run.
TEST_F(HttpManagerTest, DeferredRunOutlivesAGateClosing) {
    Http* operation = Talvik::SSingleton<addgold>::Instance();
    operation->connection = 1;
    operation->request = Saved(1, 888005)["data"];
    // LoadPlayer uses the connection and request set just above and queues a wait keyed by player
    // id 888005.
    operation->LoadPlayer(888005);
    ASSERT_EQ(Loads()->GetWaiting().count(888005), 1u);
    // Forgetting gate 0 must leave the entry in place, because connection 1 is a web id rather
    // than a gate key. The empty sent_ shows no error reply was produced either.
    Loads()->ForgetGate(0);
    EXPECT_EQ(Loads()->GetWaiting().count(888005), 1u);
    EXPECT_TRUE(sent_.empty());
}

}  // namespace

namespace {

// Wraps a body in a minimal POST whose Content-Length matches it, the way a complete request
// arrives from the web port.
std::string Post(const std::string& body) {
    return "POST /gm HTTP/1.1\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" +
           body;
}

// Without a key to compare with, no key is right, the empty one or a missing one neither:
// each request is refused and the missing setting named.
TEST_F(HttpManagerTest, MissingWebKeyRefusesEveryRequest) {
    // With web_key unset, every body below must be refused, including the one that carries the key
    // that is accepted later.
    RunLua("web_key = nil");
    const std::vector<std::string> bodies = {
        "{\"protocol\":\"checkgm\"}",
        "{\"key\":\"\",\"protocol\":\"checkgm\"}",
        "{\"key\":\"nil\",\"protocol\":\"checkgm\"}",
        "{\"key\":\"korvath-local-web-key\",\"protocol\":\"checkgm\"}",
    };
    for (const std::string& body : bodies) {
        SCOPED_TRACE(body);
        // Cleared on each pass so every body is checked against its own single reply, and each
        // capture sees only its own run's console output.
        sent_.clear();
        korvath_test::OutputCapture output;
        const std::string request = Post(body);
        Manager()->OnHttpRecv(request.c_str(), static_cast<int>(request.size()), 7);
        ASSERT_EQ(sent_.size(), 1u);
        EXPECT_EQ(sent_[0].connection, 7u);
        EXPECT_EQ(sent_[0].bytes, Reply("{\"code\":\"error\",\"errorstring\":\"key错误\"}"));
        const std::vector<std::string> lines = output.ConsoleLines();
        // True when any captured console line contains the given part.
        const auto holds = [&](const std::string& part) {
            return std::any_of(lines.begin(), lines.end(), [&](const std::string& line) {
                return line.find(part) != std::string::npos;
            });
        };
        // Each refused body must log both the missing setting and the refusal itself.
        EXPECT_TRUE(holds("缺少设置web_key"));
        EXPECT_TRUE(holds("HttpManager::OnHttpRecv 错误5,key错误"));
    }

    // With the key set again that key passes, and the next check answers.
    RunLua("web_key = \"korvath-local-web-key\"");
    sent_.clear();
    korvath_test::OutputCapture output;
    // Protocol none gets past the key check and then fails the operation lookup, which shows the
    // key is read again once it is set.
    const std::string request = Post("{\"key\":\"korvath-local-web-key\",\"protocol\":\"none\"}");
    Manager()->OnHttpRecv(request.c_str(), static_cast<int>(request.size()), 7);
    ASSERT_EQ(sent_.size(), 1u);
    EXPECT_EQ(sent_[0].bytes, Reply("{\"code\":\"error\",\"errorstring\":\"protocol错误\"}"));
}

// The start-up check and the reload keep these settings; one missing all the same is
// named and refuses the request instead of asserting.
TEST_F(HttpManagerTest, MissingSettingIsNamedAndRefusesTheRequest) {
    RunLua("def_mail_title_length = nil");
    korvath_test::OutputCapture output;
    int64_t value = 0;
    // With the setting removed, the plain read reports false.
    EXPECT_FALSE(ReadCheckedSetting("def_mail_title_length", &value));
    Http* operation = Talvik::SSingleton<addgold>::Instance();
    operation->connection = 6;
    // The operation's read also returns false and answers connection 6 with the settings error.
    // The last console line names the missing setting.
    EXPECT_FALSE(operation->NumberSetting("def_mail_title_length", &value));
    ASSERT_EQ(sent_.size(), 1u);
    EXPECT_EQ(sent_[0].bytes, Reply("{\"code\":\"error\",\"errorstring\":\"服务器设置错误\","
                                    "\"errorcode\":-1}"));
    const std::vector<std::string> lines = output.ConsoleLines();
    ASSERT_FALSE(lines.empty());
    EXPECT_NE(lines.back().find("def_mail_title_length"), std::string::npos);
}

// Each reason the mail is refused for is answered with its own text; "邮件过长" is the
// statement past one frame alone. Nothing is added on a refusal.
TEST_F(HttpManagerTest, SendmailAnswersEachRefusalWithItsOwnReason) {
    // Long enough a text for its statement, every quote doubled, to pass one frame.
    RunLua("def_mail_text_length = 1000000");
    const std::string pastOneFrame(600000, '\'');
    // A box whose last mail took the last id an int can number.
    Data lastId;
    // Read in through DBRead, this mail makes INT_MAX the box's largest id, so the next id would
    // not fit in an int.
    lastId[1]["id"] = INT_MAX;
    lastId[1]["type"] = 1;
    lastId[1]["datatype"] = 1;
    lastId[1]["title"] = "t";
    lastId[1]["text"] = "x";
    lastId[1]["time"] = "2015-01-01 23:59:59";
    const auto error = [](const std::string& text) {
        return Reply("{\"code\":\"error\",\"errorstring\":\"" + text + "\",\"errorcode\":-1}");
    };
    struct Row {
        const char* name;
        std::string title;
        std::string text;
        int datatype;
        bool lastIdTaken;
        std::string reply;
    };
    const std::vector<Row> rows = {
        {"a text mail the box takes", "t", "hello", 1, false, Reply("{\"code\":\"success\"}")},
        {"a title holding a double quote", "a\"b", "hello", 1, false, error("标题错误")},
        {"a text holding a double quote", "t", "say \"hi\"", 1, false, error("文本错误")},
        {"a datatype other than 1 or 2", "t", "hello", 3, false, error("类型错误")},
        {"no mail id left", "t", "hello", 1, true, error("邮件id已用尽")},
        {"no mail id left for a reward mail", "t", "hello", 2, true, error("邮件id已用尽")},
        {"a row past one frame", "t", pastOneFrame, 1, false, error("邮件过长")},
    };
    Http* operation = Talvik::SSingleton<sendmail>::Instance();
    for (size_t i = 0; i < rows.size(); ++i) {
        const Row& row = rows[i];
        SCOPED_TRACE(row.name);
        // Each row gets its own player, 990005, 991005 and so on, with client key 60+i, so mails
        // added by earlier rows cannot affect later ones.
        const int64_t playerid = 990005 + 1000 * static_cast<int64_t>(i);
        Player* player = Online(playerid, 5, 60 + static_cast<unsigned>(i));
        Mail* mail = player->GetLogic<Mail>();
        if (row.lastIdTaken) {
            mail->DBRead(lastId);
        }
        // Taken after DBRead, so the mail read in is not counted as added.
        const size_t before = mail->GetMails().size();
        Data request;
        request["protocol"] = "sendmail";
        request["playerid"] = playerid;
        request["title"] = row.title;
        request["text"] = row.text;
        request["datatype"] = row.datatype;
        request["ispop"] = 0;
        sent_.clear();
        korvath_test::OutputCapture output;
        operation->connection = 8;
        operation->request = request;
        operation->Run(request);
        ASSERT_EQ(sent_.size(), 1u);
        EXPECT_EQ(sent_[0].bytes, row.reply);
        // Only the success reply may add a mail; every refusal must leave the count unchanged.
        const bool added = row.reply == Reply("{\"code\":\"success\"}");
        EXPECT_EQ(mail->GetMails().size(), before + (added ? 1 : 0));
    }
}

}  // namespace
