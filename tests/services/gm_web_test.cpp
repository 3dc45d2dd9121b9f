// The GM web port through the server as it runs in production: the korvath program on the
// bundled tables and settings with the stand-ins, requests sent on loopback connections
// to its web port, each reply read whole and compared byte for byte, and each effect read
// back from the SQLite game database or from the pushes the gate stand-in received.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "framework/foundation/data.h"
#include "framework/foundation/serialize.h"
#include "services/gm_web_fixture.h"

namespace {

using namespace korvath_test;  // NOLINT: the fixture's helpers
using Talvik::Data;

// How many times the part stands in the text, without overlaps.
size_t Count(const std::string& text, const std::string& part) {
    // Each search resumes after the whole match, so in "aaaa" the part "aa" counts twice, not
    // three times.
    size_t count = 0;
    for (size_t at = text.find(part); at != std::string::npos;
         at = text.find(part, at + part.size())) {
        ++count;
    }
    return count;
}

// One GM request in the table-driven test: the body to post, the exact reply body expected, and an
// optional check run after the server's writes have settled.
struct Case {
    const char* name;
    std::string body;
    // The reply's body; empty when check reads it instead.
    std::string json;
    // Given the reply's body; null when the reply alone is the whole test.
    std::function<void(const std::string& body)> check;
};

TEST_F(GmWebTest, EveryCommandSucceedsAndRefusesThroughThePort) {
    StartWeb();
    // The player must be online in zone 5 so the announcement and notice cases can see the pushes
    // to client 1.
    LogInPlayer();
    // A second GM account, made through the server console, gives updategmpsw a target and checkgm
    // a second gmid.
    server_->WriteLine("addgm ops pass1234");
    ASSERT_TRUE(Printed("成功")) << server_->Output();
    const std::string quoted = "playerid=" + std::to_string(kPlayer);
    const std::string wrong = "wrongpsw1";
    // Baselines captured by one case's check and compared by later cases, so the order below
    // matters: setlevel records power and at before addat and addpower, and adddex records the
    // currencies before addgold.
    int64_t power = 0;
    int64_t at = 0;
    int64_t gold = 0;
    int64_t silver = 0;
    int64_t bindgold = 0;

    // The cases share one server and run in order, so later ones rely on earlier effects: hequ
    // works on zone 9 made by addqu, the delete cases remove id 1 made by the add cases, and
    // updategmpsw changes the ops password that its check then logs in with.
    const std::vector<Case> cases = {
        {"checkgm", Body("checkgm", ""), "{\"gmid\":1,\"code\":\"success\"}", nullptr},
        {"checkgm wrong password", Body("checkgm", "", "qu8", wrong),
         Err("account error or psw error", -1), nullptr},
        {"updategmpsw", Body("updategmpsw", "\"gmid\":\"ops\",\"newpsw\":\"newpass77\""), kOk,
         [&](const std::string&) {
             // The new password works for ops, which answers with gmid 2 while qu8 answers with 1.
             EXPECT_EQ(BodyOf(AskBody(Body("checkgm", "", "ops", "newpass77"))),
                       "{\"gmid\":2,\"code\":\"success\"}");
         }},
        {"updategmpsw not qu8",
         Body("updategmpsw", "\"gmid\":\"ops\",\"newpsw\":\"other777\"", "QU8"),
         Err("need qu8", -1), nullptr},
        {"updategmpsw no gm", Body("updategmpsw", "\"gmid\":\"OPS\",\"newpsw\":\"other777\""),
         Err("no gm", -1), nullptr},
        {"updategmpsw bad password", Body("updategmpsw", "\"gmid\":\"ops\",\"newpsw\":\"x\""),
         Err("newpsw invalid", -1), nullptr},
        {"addqu", Body("addqu", "\"quhao\":9,\"name\":\"east\",\"xianshibiaozhi\":1"), kOk,
         [&](const std::string&) {
             EXPECT_EQ(Row("select name from QuBiao where yuanshiquhao=9")["name"].ToString(),
                       "east");
         }},
        {"addqu taken", Body("addqu", "\"quhao\":5,\"name\":\"west\",\"xianshibiaozhi\":1"),
         Err("", 2), nullptr},
        {"hequ", Body("hequ", "\"quhao1\":9,\"quhao2\":7"), kOk,
         [&](const std::string&) {
             // After hequ, the row whose yuanshiquhao is 9 has quhao 7.
             EXPECT_EQ(Row("select quhao from QuBiao where yuanshiquhao=9")["quhao"].ToInt(), 7);
         }},
        {"hequ unknown", Body("hequ", "\"quhao1\":99,\"quhao2\":5"), Err("", 1), nullptr},
        {"setxianshibiaozhi", Body("setxianshibiaozhi", "\"quhao\":7,\"xianshibiaozhi\":0"), kOk,
         [&](const std::string&) {
             EXPECT_EQ(
                 Row("select xianshibiaozhi from QuBiao where yuanshiquhao=7")["xianshibiaozhi"]
                     .ToInt(),
                 0);
         }},
        {"setxianshibiaozhi wrong password",
         Body("setxianshibiaozhi", "\"quhao\":7,\"xianshibiaozhi\":1", "qu8", wrong),
         Refused("GM账号密码错误"), nullptr},
        {"getplayerdata", ForPlayer("getplayerdata", ""), "",
         [&](const std::string& json) {
             Data reply;
             ASSERT_TRUE(Talvik::SSerialize::FromJson(reply, json.c_str()));
             // The key order is compared as well, so a reply that adds, drops or reorders a field
             // fails; most values depend on the bundled player and are not compared.
             EXPECT_EQ(korvath_test::Keys(reply),
                       (std::vector<std::string>{
                           "protocol",     "gmaccount",   "playerid", "accountid", "quhao",
                           "yuanshiquhao", "accounttype", "isforbid", "logintime", "name",
                           "power",        "dex",         "viplevel", "level",     "exp",
                           "gold",         "silver",      "bindgold", "at",        "code"}));
             EXPECT_EQ(reply["accountid"].ToNumber(), 42);
             EXPECT_EQ(reply["quhao"].ToInt(), kZone);
             EXPECT_EQ(reply["code"].ToString(), "success");
         }},
        {"getplayerdata unknown", ForPlayer("getplayerdata", "", kUnknownPlayer),
         Err("没有此玩家", -1), nullptr},
        {"addpaomadeng",
         Body("addpaomadeng",
              "\"quhao\":5,\"minute\":5,\"text\":\"hello\",\"starttime\":\"2015-01-01 "
              "00:00:00\",\"endtime\":\"2099-01-01 00:00:00\""),
         kOk,
         [&](const std::string&) {
             EXPECT_EQ(Row("select text from PaomadengManager where id=1")["text"].ToString(),
                       "hello");
             // Eventually polls until exactly one push of the kind RepliesTo selects has reached
             // the online client, since the push arrives after the reply.
             EXPECT_TRUE(Eventually([&] { return RepliesTo(kClient, 8, 2).size() == 1; }));
         }},
        {"addpaomadeng not a main zone",
         Body("addpaomadeng",
              "\"quhao\":8,\"minute\":5,\"text\":\"hello\",\"starttime\":\"2015-01-01 "
              "00:00:00\",\"endtime\":\"2099-01-01 00:00:00\""),
         Err("1", -1), nullptr},
        {"deletepaomadeng", Body("deletepaomadeng", "\"id\":1"), kOk,
         [&](const std::string&) {
             // Deleting id 1 removes the row made by the addpaomadeng case above and sends the
             // client one more push.
             EXPECT_TRUE(Row("select id from PaomadengManager where id=1").IsNil());
             EXPECT_TRUE(Eventually([&] { return RepliesTo(kClient, 8, 3).size() == 1; }));
         }},
        {"deletepaomadeng wrong password", Body("deletepaomadeng", "\"id\":1", "qu8", wrong),
         Refused("GM账号密码错误"), nullptr},
        {"addnotice", Body("addnotice", "\"quhao\":5,\"title\":\"it's\",\"text\":\"body\""), kOk,
         [&](const std::string&) {
             // The apostrophe in the title must come back unchanged from the database.
             EXPECT_EQ(Row("select title from NoticeManager where id=1")["title"].ToString(),
                       "it's");

             EXPECT_TRUE(Eventually([&] { return RepliesTo(kClient, 9, 2).size() == 1; }));
         }},
        {"addnotice not a main zone",
         Body("addnotice", "\"quhao\":8,\"title\":\"t\",\"text\":\"body\""), Err("1", -1), nullptr},
        {"deletenotice", Body("deletenotice", "\"id\":1"), kOk,
         [&](const std::string&) {
             EXPECT_TRUE(Row("select id from NoticeManager where id=1").IsNil());
         }},
        {"deletenotice wrong password", Body("deletenotice", "\"id\":1", "qu8", wrong),
         Refused("GM账号密码错误"), nullptr},
        {"sendmail text",
         ForPlayer("sendmail", "\"title\":\"a'b\",\"text\":\"hello\",\"datatype\":1,\"ispop\":0"),
         kOk,
         [&](const std::string&) {
             // The quote in a'b must likewise survive into the stored title.
             Data mail = Row("select title, datatype from Mail where " + quoted);
             EXPECT_EQ(mail["title"].ToString(), "a'b");
             EXPECT_EQ(mail["datatype"].ToInt(), 1);
         }},
        {"sendmail reward",
         ForPlayer("sendmail",
                   "\"title\":\"gift\",\"text\":\"hello\",\"datatype\":2,\"ispop\":1,"
                   "\"reward\":{\"1\":{\"name\":\"Gold\",\"value\":5}}"),
         kOk,
         [&](const std::string&) {
             // The reward mail is found by its title; its data column holds the reward, so finding
             // the name Gold in it is enough here.
             Data mail = Row("select data from Mail where title='gift' and " + quoted);
             EXPECT_NE(mail["data"].ToString().find("Gold"), std::string::npos);
         }},
        {"sendmail bad title",
         ForPlayer("sendmail", "\"title\":\"\",\"text\":\"hello\",\"datatype\":1"),
         Err("标题错误", -1), nullptr},
        {"sendmail bad text", ForPlayer("sendmail", "\"title\":\"t\",\"text\":\"\",\"datatype\":1"),
         Err("文本错误", -1), nullptr},
        {"sendmail bad type",
         ForPlayer("sendmail", "\"title\":\"t\",\"text\":\"hello\",\"datatype\":3"),
         Err("类型错误", -1), nullptr},
        {"setforbid", ForPlayer("setforbid", "\"isforbid\":1"), kOk,
         [&](const std::string&) { EXPECT_EQ(PlayerColumn("isforbid"), 1); }},
        {"setviplevel negative", ForPlayer("setviplevel", "\"value\":-5"), kOk,
         [&](const std::string&) { EXPECT_EQ(PlayerColumn("viplevel"), 0); }},
        {"setviplevel", ForPlayer("setviplevel", "\"value\":1000"), kOk,
         [&](const std::string&) { EXPECT_EQ(PlayerColumn("viplevel"), 1000); }},
        {"setlevel negative", ForPlayer("setlevel", "\"value\":-5"), kOk,
         [&](const std::string&) { EXPECT_EQ(PlayerColumn("level"), 0); }},
        {"setlevel", ForPlayer("setlevel", "\"value\":1000"), kOk,
         [&](const std::string&) {
             EXPECT_EQ(PlayerColumn("level"), 1000);
             // Read after setlevel, so addat and addpower below compare with the values as they
             // stand at this point.
             power = PlayerColumn("power");
             at = PlayerColumn("at");
         }},
        // Past the level table the modules guard themselves: the request still replies.
        {"addexp", ForPlayer("addexp", "\"value\":10"), kOk, nullptr},
        {"addat", ForPlayer("addat", "\"value\":-1"), kOk,
         [&](const std::string&) { EXPECT_EQ(PlayerColumn("at"), at - 1); }},
        {"addpower", ForPlayer("addpower", "\"value\":7"), kOk,
         [&](const std::string&) { EXPECT_EQ(PlayerColumn("power"), power + 7); }},
        {"adddex", ForPlayer("adddex", "\"value\":8"), kOk,
         [&](const std::string&) {
             // Adding 8 leaves 8, so the player's dex was 0 before this request.
             EXPECT_EQ(PlayerColumn("dex"), 8);
             gold = PlayerColumn("gold");
             silver = PlayerColumn("silver");
             bindgold = PlayerColumn("bindgold");
         }},
        {"addgold", ForPlayer("addgold", "\"gold\":100,\"silver\":-10,\"bindgold\":0"), kOk,
         [&](const std::string&) {
             // A negative amount subtracts and a zero leaves bindgold as it was.
             EXPECT_EQ(PlayerColumn("gold"), gold + 100);
             EXPECT_EQ(PlayerColumn("silver"), silver - 10);
             EXPECT_EQ(PlayerColumn("bindgold"), bindgold);
         }},
        {"addhero", ForPlayer("addhero", "\"tempid\":1002"), kOk,
         [&](const std::string&) {
             // IsNil on the row means no row matched, so EXPECT_FALSE asserts that a hero with
             // template 1002 was made for this player.
             EXPECT_FALSE(Row("select id from HeroTable where tempid=1002 and " + quoted).IsNil());
         }},
        {"addhero unknown", ForPlayer("addhero", "\"tempid\":999"), Err("", -1), nullptr},
        {"addequipment", ForPlayer("addequipment", "\"type\":1,\"tempid\":101"), kOk,
         [&](const std::string&) {
             EXPECT_FALSE(
                 Row("select id from EquipmentTable where tempid=101 and " + quoted).IsNil());
         }},
        {"addequipment unknown", ForPlayer("addequipment", "\"type\":1,\"tempid\":999"),
         Err("", -1), nullptr},
        {"addskill", ForPlayer("addskill", "\"tempid\":2"), kOk,
         [&](const std::string&) {
             EXPECT_FALSE(Row("select id from SkillTable where tempid=2 and " + quoted).IsNil());
         }},
        {"addskill unknown", ForPlayer("addskill", "\"tempid\":999"), Err("", -1), nullptr},
        {"addskill default", ForPlayer("addskill", "\"tempid\":1"), Err("", -1),
         [&](const std::string&) { EXPECT_TRUE(Printed("addskill 不能添加默认技能")); }},
        {"addmaterial", ForPlayer("addmaterial", "\"tempid\":2001,\"num\":3"), kOk,
         [&](const std::string&) {
             // material is one text column, so the test only looks for the template id inside it.
             EXPECT_NE(
                 Row("select material from Player where " + quoted)["material"].ToString().find(
                     "2001"),
                 std::string::npos);
         }},
        {"addmaterial unknown", ForPlayer("addmaterial", "\"tempid\":999,\"num\":3"), Err("", -1),
         nullptr},
    };
    // Each request goes on a new connection; its reply is compared byte for byte with the expected
    // headers and body, or, when json is empty, only checked to be framed correctly around
    // whatever body came back.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string reply = AskBody(c.body);
        if (!c.json.empty()) {
            EXPECT_EQ(reply, Reply(c.json)) << server_->Output();
        } else {
            // Rebuilding the headers from the body received catches a wrong Content-Length or
            // content type without fixing what the body holds.
            EXPECT_EQ(reply, Reply(BodyOf(reply)));
        }
        if (c.check) {
            // Settle first, so every database write from this request has arrived before check
            // reads it.
            Settle();
            c.check(BodyOf(reply));
        }
    }
    // The player lookup comes before any field check: sendmail with no title at all still gets the
    // unknown-player refusal, not the title refusal.
    for (const char* protocol :
         {"sendmail", "setforbid", "setviplevel", "setlevel", "addat", "addpower", "adddex",
          "addexp", "addgold", "addhero", "addequipment", "addskill", "addmaterial"}) {
        SCOPED_TRACE(protocol);
        EXPECT_EQ(AskBody(ForPlayer(protocol, "", kUnknownPlayer)), Reply(Err("没有此玩家", -1)));
    }
}

// What the replies alone do not show: exp stored with the levels it made, unknown ids
// deleted with success, and the mail limits counted in bytes at their edges.
TEST_F(GmWebTest, CommandEffectsAndLimitsAsStored) {
    // Small mail limits keep the byte edges below short to write: 10 bytes for the title and 20
    // for the text.
    StartWeb("def_mail_title_length = 10\ndef_mail_text_length = 20\n");
    LogInPlayer();
    const std::string quoted = "playerid=" + std::to_string(kPlayer);
    // Settle makes sure the player's row is in the database before the baselines are read.
    Settle();
    ASSERT_EQ(PlayerColumn("level"), 1);
    ASSERT_EQ(PlayerColumn("exp"), 0);
    const int64_t silver = PlayerColumn("silver");

    // 450 exp from level 1: 100 to level 2, 300 to level 3, 50 left toward level 4, and
    // the silver of levels 2 and 3.
    EXPECT_EQ(AskBody(ForPlayer("addexp", "\"value\":450")), Reply(kOk));
    Settle();
    EXPECT_EQ(PlayerColumn("level"), 3);
    EXPECT_EQ(PlayerColumn("exp"), 50);
    // The two level-ups together add 500 silver in the bundled level table.
    EXPECT_EQ(PlayerColumn("silver"), silver + 500);

    // Ids no notice or announcement has: success, and the stored ones stay.
    ASSERT_EQ(AskBody(Body("addnotice", "\"quhao\":5,\"title\":\"t\",\"text\":\"kept\"")),
              Reply(kOk));
    // StartWeb emptied both tables, so these get id 1 and id 99 below names nothing.
    ASSERT_EQ(AskBody(Body("addpaomadeng",
                           "\"quhao\":5,\"minute\":5,\"text\":\"kept\",\"starttime\":\"2015-01-01 "
                           "00:00:00\",\"endtime\":\"2099-01-01 00:00:00\"")),
              Reply(kOk));
    EXPECT_EQ(AskBody(Body("deletenotice", "\"id\":99")), Reply(kOk));
    EXPECT_EQ(AskBody(Body("deletepaomadeng", "\"id\":99")), Reply(kOk));
    // After Settle the reads below confirm the deletes of id 99 touched neither stored row.
    Settle();
    EXPECT_EQ(Row("select text from NoticeManager where id=1")["text"].ToString(), "kept");
    EXPECT_EQ(Row("select text from PaomadengManager where id=1")["text"].ToString(), "kept");

    // Two-byte characters: the limits count bytes, not characters.
    const std::string title = "五个汉字啊";           // 10 bytes
    const std::string text = "十个汉字十个汉字十个";  // 20 bytes
    // If the source were saved with wider characters these sizes would differ and the edge cases
    // below would test nothing.
    ASSERT_EQ(title.size(), 10u);
    ASSERT_EQ(text.size(), 20u);
    struct Mail {
        const char* name;
        std::string title;
        std::string text;
        std::string json;
    };
    // Each over-limit case adds one single-byte character, so it differs from the accepted case by
    // exactly one byte.
    const std::vector<Mail> mails = {
        {"both at their limits", title, text, kOk},
        {"title one byte over", title + "a", text, Err("标题错误", -1)},
        {"text one byte over", title, text + "b", Err("文本错误", -1)},
    };
    for (const Mail& mail : mails) {
        SCOPED_TRACE(mail.name);
        EXPECT_EQ(AskBody(ForPlayer("sendmail", "\"title\":\"" + mail.title + "\",\"text\":\"" +
                                                    mail.text + "\",\"datatype\":1,\"ispop\":0")),
                  Reply(mail.json));
    }
    Settle();
    // Only the first mail was stored; the two queries after this show neither refused mail reached
    // the table.
    Data stored = Row("select title, text from Mail where " + quoted);
    EXPECT_EQ(stored["title"].ToString(), title);
    EXPECT_EQ(stored["text"].ToString(), text);
    EXPECT_TRUE(Row("select id from Mail where title='" + title + "a' and " + quoted).IsNil());
    EXPECT_TRUE(Row("select id from Mail where text='" + text + "b' and " + quoted).IsNil());
}

// Each check in the request path refuses with its own text and no error code, in the Refused form.
TEST_F(GmWebTest, EachCheckRefusesWithItsText) {
    StartWeb();
    struct Check {
        const char* name;
        std::string request;
        std::string json;
    };
    // Each request fails at one check: the key cases send valid JSON, the capitalized protocol
    // shows the name must match exactly, and the wrong GM password comes with a correct key.
    const std::vector<Check> checks = {
        {"not GBK", Post("{\"key\":\"\xff\xff\"}"), Refused("http协议中包含非法字符")},
        {"no Content-Length", "POST /gm HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n",
         Refused("http协议是空包,没有任何数据")},
        {"body does not parse", Post("{\"key\":\"x\",broken"), Refused("格式错误")},
        {"wrong key", Post(Body("checkgm", "", "qu8", kGmPsw, "other-key")), Refused("key错误")},
        {"key as a number", Post("{\"key\":12,\"protocol\":\"checkgm\"}"), Refused("key错误")},
        {"no key", Post("{\"protocol\":\"checkgm\"}"), Refused("key错误")},
        {"protocol in capitals", Post(Body("CheckGM", "")), Refused("protocol错误")},
        {"wrong GM password", Post(Body("addat", "\"playerid\":42005", "qu8", "badpsw99")),
         Refused("GM账号密码错误")},
    };
    // Ask sends each raw request as written, so malformed headers and bodies reach the server
    // unchanged.
    for (const Check& c : checks) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Ask(c.request), Reply(c.json)) << server_->Output();
    }
    // A malformed body does not stop the next request.
    EXPECT_EQ(AskBody(Body("checkgm", "")), Reply("{\"gmid\":1,\"code\":\"success\"}"));
}

TEST_F(GmWebTest, EmptyKeyRefusesEveryRequest) {
    // The configured key is set empty; a body with no key and a body whose key is empty are both
    // still refused.
    StartWeb("web_key = \"\"\n");
    EXPECT_EQ(AskBody("{\"protocol\":\"checkgm\",\"gmaccount\":\"qu8\",\"gmpsw\":\"" +
                      std::string(kGmPsw) + "\"}"),
              Reply(Refused("key错误")));
    EXPECT_EQ(AskBody(Body("checkgm", "", "qu8", kGmPsw, "")), Reply(Refused("key错误")));
}

// Six secrets are sent in refused and accepted requests, then searched for in the replies, the
// logged statement, the console and the log files.
TEST_F(GmWebTest, NoSecretIsLoggedStoredOrEchoed) {
    StartWeb();
    LogInPlayer();
    server_->WriteLine("addgm ops pass1234");
    ASSERT_TRUE(Printed("成功")) << server_->Output();
    const std::vector<std::string> secrets = {kWebKey,    kGmPsw,      "wrongkey55",
                                              "badpsw99", "newpass77", "pass1234"};
    std::string replies;
    replies += AskBody(Body("checkgm", "", "qu8", kGmPsw, "wrongkey55"));
    replies += AskBody(Body("addat", "\"playerid\":42005", "qu8", "badpsw99"));
    // A body that fails to parse yet carries the real key and password, so masking must work on
    // text that is not valid JSON.
    replies +=
        AskBody("{\"key\":\"" + std::string(kWebKey) + "\",\"gmpsw\":\"" + kGmPsw + "\",broken");
    // An unknown protocol name sent with valid credentials.
    replies += AskBody(Body("Nothing", ""));
    replies += AskBody(Body("updategmpsw", "\"gmid\":\"ops\",\"newpsw\":\"newpass77\""));
    replies += AskBody(ForPlayer("getplayerdata", ""));
    // WaitStatements waits for at least one statement; the last must be the updategmpsw record,
    // with key, gmpsw and newpsw all shown as ***.
    ASSERT_TRUE(log_.WaitStatements(1));
    const std::vector<korvath_peers::Statement> rows = log_.Statements();
    const std::string row = rows.back().sql;
    EXPECT_EQ(row,
              "insert Log_WebOperate(protocol,gmaccount,data) values('updategmpsw','qu8',"
              "'{[\"key\"]=\"***\",[\"protocol\"]=\"updategmpsw\",[\"gmaccount\"]=\"qu8\","
              "[\"gmpsw\"]=\"***\",[\"gmid\"]=\"ops\",[\"newpsw\"]=\"***\"}')");
    // The server's log is whole once it has ended.
    server_->WriteLine("quit");
    const std::string console = server_->Wait(60).output;
    server_.reset();
    for (const std::string& secret : secrets) {
        SCOPED_TRACE(secret);
        EXPECT_EQ(replies.find(secret), std::string::npos);
        EXPECT_EQ(row.find(secret), std::string::npos);
        EXPECT_EQ(console.find(secret), std::string::npos);
        // LogFiles reads every .txt file in the server's folder again on each pass.
        EXPECT_EQ(LogFiles().find(secret), std::string::npos);
    }
    // The request data line still appears, with the key masked rather than left out.
    EXPECT_NE(console.find(korvath_test::Shown("网站数据")), std::string::npos);
    EXPECT_NE(console.find("\"key\":\"***\""), std::string::npos);
}

// Whoever reaches the port without the key may not fill the disk through the log: until
// the key has matched, a line shows the head of the body and its length only. The
// operators' own requests are logged whole.
TEST_F(GmWebTest, LogShowsOnlyTheHeadOfABodyUntilItsKeyMatched) {
    // With def_show_http_error set each refusal writes its own line, which is why the cut bodies
    // below are counted twice.
    StartWeb("def_show_http_error = 1\n");
    // How many bytes of the masked body a cut line keeps.
    const size_t head = 1024;
    // Wrong key, valid JSON and a megabyte of x: refused at the key check.
    const std::string wrongKey = "{\"key\":\"wrongkey55\",\"protocol\":\"checkgm\",\"text\":\"" +
                                 std::string(1000000, 'x') + "\"}";
    // Right key, but the string and object never close, so the body fails to parse and is refused
    // as malformed.
    const std::string unclosed = "{\"key\":\"" + std::string(kWebKey) +
                                 "\",\"protocol\":\"checkgm\",\"text\":\"" +
                                 std::string(1000000, 'y');
    // Right key and 100000 bytes of text: accepted, so its line must show the whole body with
    // secrets masked.
    const std::string keyed = Body(
        "addnotice", "\"quhao\":5,\"title\":\"t\",\"text\":\"" + std::string(100000, 'n') + "\"");
    const auto shownHead = [&](const std::string& masked, size_t length) {
        return masked.substr(0, head) + "...(已截断,共" + std::to_string(length) + "字节)";
    };
    // The expected head masks the key by replacing everything up to the protocol field, then keeps
    // 1024 bytes; the length shown is that of the body as sent, not of the masked text.
    const std::string wrongKeyShown = shownHead(
        "{\"key\":\"***\"" + wrongKey.substr(wrongKey.find(",\"protocol")), wrongKey.size());
    const std::string unclosedShown = shownHead(
        "{\"key\":\"***\"" + unclosed.substr(unclosed.find(",\"protocol")), unclosed.size());
    const std::string keyedShown =
        "{\"key\":\"***\",\"protocol\":\"addnotice\",\"gmaccount\":\"qu8\",\"gmpsw\":\"***\"" +
        keyed.substr(keyed.find(",\"quhao"));

    EXPECT_EQ(AskBody(wrongKey), Reply(Refused("key错误")));
    EXPECT_EQ(AskBody(unclosed), Reply(Refused("格式错误")));
    // The keyed body's line is more than the console's pipe holds: the server goes on
    // once the test has read it.
    PeerSocket web = PeerSocket::Connect(webPort_);
    // Sent on a connection the test holds, so it can read the console line before the reply;
    // reading the reply first would leave the server blocked on its full console pipe.
    ASSERT_TRUE(web.WriteAll(Post(keyed)));
    EXPECT_TRUE(server_->WaitForLine(Shown(keyedShown.c_str())));
    EXPECT_EQ(ReadReply(web), Reply(kOk));
    // The server's log is whole once it has ended.
    server_->WriteLine("quit");
    const std::string console = server_->Wait(60).output;
    server_.reset();
    const std::string logs = LogFiles();

    // How often each text stands in the output: each cut body on the "网站数据" line and
    // on its refusal's line, the keyed one whole.
    const std::vector<std::pair<std::string, size_t>> expected = {
        {wrongKeyShown, 2},
        {"HttpManager::OnHttpRecv 错误5,key错误,字符串为" + wrongKeyShown, 1},
        {unclosedShown, 2},
        {"HttpManager::OnHttpRecv 错误3,Data格式错误,字符串为" + unclosedShown, 1},
        {keyedShown, 1},
    };
    struct Output {
        const char* name;
        std::string text;
        std::function<std::string(const std::string&)> form;
    };
    // form turns GBK text into the way Shown renders it on the console; the log file holds the GBK
    // bytes as they are.
    const std::vector<Output> outputs = {
        {"console", console, [](const std::string& gbk) { return Shown(gbk.c_str()); }},
        {"Korvath.txt", logs, [](const std::string& gbk) { return gbk; }},
    };
    for (const Output& output : outputs) {
        SCOPED_TRACE(output.name);
        // The counts overlap: each refusal line contains the cut body, so wrongKeyShown's two are
        // its data line plus its refusal line.
        for (const auto& [gbk, times] : expected) {
            SCOPED_TRACE(gbk.substr(0, 60));
            EXPECT_EQ(Count(output.text, output.form(gbk)), times);
        }
        // No run of 1025 x or y bytes may appear anywhere, so neither body leaked past its head on
        // any other line, and the wrong key never shows.
        EXPECT_EQ(output.text.find(std::string(head + 1, 'x')), std::string::npos);
        EXPECT_EQ(output.text.find(std::string(head + 1, 'y')), std::string::npos);
        EXPECT_EQ(output.text.find("wrongkey55"), std::string::npos);
    }
}

// Out of descriptors, the web port cannot take a connection: it says so once while it
// lasts, keeps trying, and answers again as soon as descriptors are free.
TEST_F(GmWebTest, AcceptWithoutDescriptorsIsPrintedOnceAndRetried) {
    // The server runs with a limit of 128 descriptors so the web port can be made to run out.
    constexpr rlim_t kDescriptors = 128;
    LaunchServer("web_korvath_port = " + std::to_string(webPort_) + "\n", RLIM_INFINITY,
                 kDescriptors);
    ASSERT_TRUE(server_->WaitForLine(Shown("服务器启动完毕"), 120)) << server_->Output();
    size_t used = 0;
    // Counting the entries under /proc for the server's pid gives the descriptors it already has
    // open.
    for ([[maybe_unused]] const auto& entry :
         std::filesystem::directory_iterator("/proc/" + std::to_string(server_->Pid()) + "/fd")) {
        ++used;
    }
    ASSERT_LT(used, kDescriptors);
    // More than it has descriptors left: the rest wait in the listener's queue.
    std::vector<PeerSocket> held;
    // Connecting from used up to the limit plus 8 leaves more connections than free descriptors,
    // so some accepts must fail with EMFILE while the rest wait queued.
    for (size_t i = used; i < kDescriptors + 8; ++i) {
        held.push_back(PeerSocket::Connect(webPort_));
        ASSERT_TRUE(held.back().Valid());
    }
    const std::string starved =
        Shown(("_Server 接受连接失败,文件描述符已用尽,errno=" + std::to_string(EMFILE)).c_str());
    // The expected line carries errno as EMFILE's number.
    ASSERT_TRUE(server_->WaitForLine(starved)) << server_->Output();
    // As the server's side of these connections closes, it accepts again.
    held.clear();
    EXPECT_EQ(AskBody(Body("checkgm", "")), Reply("{\"gmid\":1,\"code\":\"success\"}"));
    // Every posted accept failed at once on the waiting connections, and again while
    // descriptors came back one by one: one line all the same.
    server_->WriteLine("quit");
    const std::string console = server_->Wait(60).output;
    server_.reset();
    EXPECT_EQ(Count(console, starved), 1u) << console;
}

TEST_F(GmWebTest, PlayersNotInMemoryAreAnsweredAfterTheirLoadEachOnItsConnection) {
    StartWeb();
    LogInPlayer(1, "42");
    LogInPlayer(2, "43");
    StopServer();
    // The log-ins above put both players in the database; after this restart the loads counted
    // below come from these requests.
    StartWeb("def_korvath_yujiazai = 0\n");
    const size_t loadsBefore = Loads().size();
    PeerSocket first = PeerSocket::Connect(webPort_);
    PeerSocket second = PeerSocket::Connect(webPort_);
    // Both requests are written before either reply is read, so both loads are pending together
    // and each reply must still go to its own connection.
    ASSERT_TRUE(first.WriteAll(Post(ForPlayer("getplayerdata", ""))));
    ASSERT_TRUE(second.WriteAll(Post(ForPlayer("getplayerdata", "", "43005"))));
    Data one;
    Data two;
    ASSERT_TRUE(Talvik::SSerialize::FromJson(one, BodyOf(ReadReply(first)).c_str()));
    ASSERT_TRUE(Talvik::SSerialize::FromJson(two, BodyOf(ReadReply(second)).c_str()));
    EXPECT_EQ(one["playerid"].ToNumber(), 42005);
    EXPECT_EQ(one["accountid"].ToNumber(), 42);
    EXPECT_EQ(two["playerid"].ToNumber(), 43005);
    EXPECT_EQ(two["accountid"].ToNumber(), 43);
    // One load each since the restart.
    const std::vector<int64_t> loads = Loads();
    // Only the loads recorded after loadsBefore count; sorting drops the order in which the two
    // finished.
    std::vector<int64_t> since(loads.begin() + static_cast<std::ptrdiff_t>(loadsBefore),
                               loads.end());
    std::sort(since.begin(), since.end());
    EXPECT_EQ(since, (std::vector<int64_t>{42005, 43005}));
    // Loaded now: answered at once, not loaded again.
    EXPECT_EQ(BodyOf(AskBody(ForPlayer("addpower", "\"value\":1"))), kOk);
    EXPECT_EQ(Loads().size(), loadsBefore + 2);
}

TEST_F(GmWebTest, BadDateIsRefusedAndTheServerLives) {
    StartWeb();
    // Each start time is malformed in its own way: words, empty, and numbers out of range with
    // trailing text.
    for (const char* time : {"tomorrow", "", "2015-13-45 99:99:99x"}) {
        SCOPED_TRACE(time);
        EXPECT_EQ(AskBody(Body("addpaomadeng",
                               "\"quhao\":0,\"minute\":1,\"text\":\"hi\","
                               "\"starttime\":\"" +
                                   std::string(time) + "\",\"endtime\":\"2099-01-01 00:00:00\"")),
                  Reply(Err("1", -1)));
    }
    // Nothing may be stored for any refused date, and the server must still answer afterwards.
    Settle();
    EXPECT_TRUE(Row("select id from PaomadengManager").IsNil());
    EXPECT_EQ(AskBody(Body("checkgm", "")), Reply("{\"gmid\":1,\"code\":\"success\"}"));
}

}  // namespace
