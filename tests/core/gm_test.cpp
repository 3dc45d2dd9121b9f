/*
 * Tests the GM account store: Add, Check, UpdatePsw and Delete run against a DBInterface whose
 * logic-database link never connects, so each statement they send stays in the backlog for Sent()
 * to read back in order. The account, password and name bounds are Lua globals set in SetUp, and
 * the checks read them on every call. EncryptSystem with a fixed key makes each stored password
 * form from the row id, as in Set_String(0, id, psw). GMLoadTest adds an in-memory SQLite table
 * for Load to read. The last test pins the order and codes of the text checks.
 */
#include "game/core/gm/gm.h"

#include <gtest/gtest.h>
#include <lua.hpp>

#include <cstdint>
#include <string>
#include <vector>

#include "framework/foundation/singleton.h"
#include "framework/runtime/db/s_connection.h"
#include "framework/runtime/loaders/lua_sys.h"
#include "framework/runtime/loop/main_thread.h"
#include "framework/runtime/loop/msg_sys.h"
#include "framework/runtime/net/client.h"
#include "framework/runtime/net/net_helper.h"
#include "game/core/gm/encrypt_system.h"
#include "game/core/gm/text_check.h"
#include "game/core/peers/db_interface.h"
#include "support/output_capture.h"
#include "support/settings_check.h"

namespace {

// The test's EncryptSystem key. AnEmptyTableGetsTheDefaultAccount checks that it never shows up in
// a printed line.
constexpr const char* kKey = "PRTWZNhfmxyBLUVCGTSNR";
constexpr const char* kDefaultPsw = "kqvte83mwp571906";
// Compared as text with what Load sends for an empty table. The stored form comes from kKey,
// kDefaultPsw and id 1, so changing any of these changes this statement.
constexpr const char* kDefaultInsert =
    "insert into GM(id,account,psw) "
    "values(1,'qu8','6qaMaeF1HG5uFBp2rdBhfvGNNuCghz2yXept2nJj1+i3pCfORMZkIDbDzqsk7NdImzK6BpyCxQ=='"
    ")";

// The bundled bounds; the scripts set them into the process's Lua state, where the checks
// read them at every call.
constexpr const char* kSettings = R"(
def_accountminlength = 3
def_accountmaxlength = 20
def_pswminlength = 6
def_pswmaxlength = 20
def_nameminlength = 2
def_namemaxlength = 16
gm_default_psw = "kqvte83mwp571906"
)";

// The logic database link is never connected here, so every statement waits in the
// backlog exactly as it would go on the link; Sent() takes them out in order.
class GMTest : public ::testing::Test {
  protected:
    // The settings must be in the Lua state before StartUpAccepts runs. A test can still change a
    // bound afterwards because the checks read it on each call: ARefusedDefaultAccountIsPrinted
    // sets the account minimum to 4, which refuses the three-letter default account.
    void SetUp() override {
        Lua()->Init();
        ASSERT_EQ(luaL_dostring(Lua()->State(), kSettings), 0);
        ASSERT_TRUE(korvath_test::StartUpAccepts(Lua()));
    }
    // LuaSys is a process-wide singleton, so closing it here lets the next test's Init start from
    // a fresh state.
    void TearDown() override { Lua()->Close(); }

    static Talvik::LuaSys* Lua() { return Talvik::SSingleton<Talvik::LuaSys>::Instance(); }

    // Takes every statement out of the backlog, so a call with the result ignored just clears what
    // earlier steps sent. Each entry must be a QZ_DB_SQL statement.
    std::vector<std::string> Sent() {
        std::vector<std::string> out;
        for (const StatementBacklog::Entry& entry : db_.Backlog().TakeAll()) {
            EXPECT_EQ(entry.id, DBInterface::QZ_DB_SQL);
            out.push_back(BacklogEntryText(entry));
        }
        return out;
    }

    Talvik::MainThread loop_;
    Talvik::MsgSys queue_{&loop_};
    Talvik::NetHelper net_;
    Talvik::Client logicDb_{&net_, &queue_};
    Talvik::Client log_{&net_, &queue_};
    // Members are built in the order they are declared. The clients, the key holder and db_
    // therefore exist before gm_ takes pointers to them.
    DBInterface db_{&logicDb_, &log_, nullptr, nullptr};
    EncryptSystem encrypt_{kKey};
    GM gm_{&db_, &encrypt_};
};

// The first Add registers "Admin", so the first row shows a name that differs only in case is
// refused as a duplicate. Account bounds from kSettings are 3 to 20 bytes: "ab" fails, "abc" and
// the 20-byte name pass, and 21 bytes fails. Only password failures print a line; account failures
// and an empty password print nothing.
TEST_F(GMTest, AddTakesOnlyWhatTheChecksAdmit) {
    ASSERT_TRUE(gm_.Add("Admin", "SeCret99"));
    ASSERT_EQ(Sent().size(), 1u);
    struct Row {
        const char* name;
        const char* account;
        const char* psw;
        bool added;
        const char* printed;  // the one line printed, or null for none
    } rows[] = {
        {"a name differing only in case", "ADMIN", "other123", false, nullptr},
        {"a password equal to the name", "Boss42", "BOSS42", false, nullptr},
        {"account one byte short", "ab", "secret12", false, nullptr},
        {"account at its lower bound", "abc", "secret12", true, nullptr},
        {"account at its upper bound", "a2345678901234567890", "secret12", true, nullptr},
        {"account one byte long", "a23456789012345678901", "secret12", false, nullptr},
        {"account not letters and digits", "ab_c", "secret12", false, nullptr},
        {"empty password", "nopsw", "", false, nullptr},
        {"password one byte short", "short1", "abcde", false, "密码太短"},
        {"password one byte long", "long1", "a2345678901234567890x", false, "密码太长"},
        {"password with _", "under1", "abc_def", false, "密码含有非法字符"},
        {"password at its bounds", "bounds1", "abcdef", true, nullptr},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // A fresh capture for each row, so ConsoleLines holds only what that one Add printed.
        korvath_test::OutputCapture capture;
        EXPECT_EQ(gm_.Add(row.account, row.psw), row.added);
        EXPECT_EQ(Sent().size(), row.added ? 1u : 0u);
        std::vector<std::string> printed;
        if (row.printed != nullptr) {
            printed.push_back(row.printed);
        }
        EXPECT_EQ(capture.ConsoleLines(), printed);
    }
}

// Both the account and the password are lowered before storing. The stored form is built for id 1,
// and Check matches input in any case, returning 0 when nothing matches.
TEST_F(GMTest, NamesAndPasswordsAreStoredInLowerCaseAndCheckedInAnyCase) {
    ASSERT_TRUE(gm_.Add("Admin1", "Secret99"));
    EXPECT_EQ(Sent(),
              std::vector<std::string>{"insert into GM(id,account,psw) values(1,'admin1','" +
                                       encrypt_.Set_String(0, 1, "secret99") + "')"});
    EXPECT_EQ(gm_.Get(1).account, "admin1");
    EXPECT_EQ(gm_.Get(1).psw, "secret99");
    struct Row {
        const char* account;
        const char* psw;
        int64_t id;
    } rows[] = {
        {"admin1", "secret99", 1}, {"ADMIN1", "SECRET99", 1}, {"aDmIn1", "sEcReT99", 1},
        {"admin1", "secret98", 0}, {"admin2", "secret99", 0}, {"", "", 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(row.account) + "/" + row.psw);
        EXPECT_EQ(gm_.Check(row.account, row.psw), row.id);
    }
    EXPECT_TRUE(gm_.CheckIdPsw(1, "SECRET99"));
    EXPECT_FALSE(gm_.CheckIdPsw(2, "secret99"));
}

// None of the refused updates sends a statement, and only the too-short one prints. The accepted
// one stores the new form for id 2, the old password stops matching, and the new password text
// never reaches the console.
TEST_F(GMTest, UpdatePswStoresTheNewFormBoundToTheRow) {
    ASSERT_TRUE(gm_.Add("qu8", kDefaultPsw));
    ASSERT_TRUE(gm_.Add("admin1", "secret99"));
    Sent();
    korvath_test::OutputCapture capture;
    EXPECT_FALSE(gm_.UpdatePsw(3, "newpass1")) << "no such account";
    EXPECT_FALSE(gm_.UpdatePsw(2, "ADMIN1")) << "equal to the name";
    EXPECT_FALSE(gm_.UpdatePsw(2, "ab")) << "too short";
    EXPECT_TRUE(Sent().empty());
    EXPECT_EQ(capture.ConsoleLines(), std::vector<std::string>{"密码太短"});

    EXPECT_TRUE(gm_.UpdatePsw(2, "NewPass1"));
    EXPECT_EQ(Sent(),
              std::vector<std::string>{"update GM set psw='" +
                                       encrypt_.Set_String(0, 2, "newpass1") + "' where id=2"});
    EXPECT_EQ(gm_.Check("admin1", "newpass1"), 2);
    EXPECT_EQ(gm_.Check("admin1", "secret99"), 0);
    EXPECT_EQ(capture.ConsoleText().find("newpass1"), std::string::npos);
}

// The next id is the largest id plus one, not the lowest free one. After deleting 2, ids 1 and 3
// remain, so the next account gets 4. A second Delete of the same id returns false.
TEST_F(GMTest, TheNextIdFollowsTheLargest) {
    ASSERT_TRUE(gm_.Add("first1", "secret01"));
    ASSERT_TRUE(gm_.Add("second2", "secret02"));
    ASSERT_TRUE(gm_.Add("third3", "secret03"));
    EXPECT_TRUE(gm_.Delete(2));
    EXPECT_FALSE(gm_.Delete(2));
    EXPECT_FALSE(gm_.IsExist(2));
    EXPECT_TRUE(gm_.IsExist(3));
    Sent();
    ASSERT_TRUE(gm_.Add("fourth4", "secret04"));
    EXPECT_TRUE(gm_.IsExist(4)) << "ids 1 and 3 give 4";
    const std::vector<std::string> sent = Sent();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].rfind("insert into GM(id,account,psw) values(4,'fourth4','", 0), 0u);
}

TEST_F(GMTest, DeleteSendsItsStatement) {
    ASSERT_TRUE(gm_.Add("first1", "secret01"));
    Sent();
    EXPECT_TRUE(gm_.Delete(1));
    EXPECT_EQ(Sent(), std::vector<std::string>{"delete from GM where id=1"});
}

// Gives Load a real table through the SQLite3 ODBC driver on an in-memory database; the table
// starts empty in every test.
class GMLoadTest : public GMTest {
  protected:
    void SetUp() override {
        GMTest::SetUp();
        connection_.SetOdbcDriver("SQLite3");
        ASSERT_TRUE(connection_.OpenSqlServer("", ":memory:", "sa", "unused", 2));
        connection_.Exec("create table GM(id bigint primary key, account text, psw text)");
    }

    // psw is stored exactly as given, so a test can store a form made for another id, or text that
    // is no form at all.
    void Insert(int64_t id, const std::string& account, const std::string& psw) {
        connection_.Exec(
            ("insert into GM values(" + std::to_string(id) + ",'" + account + "','" + psw + "')")
                .c_str());
    }

    Talvik::SConnection connection_;
};

TEST_F(GMLoadTest, AnEmptyTableGetsTheDefaultAccount) {
    korvath_test::OutputCapture capture;
    gm_.Load(&connection_);
    EXPECT_EQ(Sent(), std::vector<std::string>{kDefaultInsert});
    EXPECT_EQ(gm_.Check("QU8", "KQVTE83MWP571906"), 1);
    EXPECT_EQ(capture.ConsoleLines(), (std::vector<std::string>{"正在加载GM账号", "完毕"}));
    for (const std::string& line : capture.ConsoleLines()) {
        EXPECT_EQ(line.find(kDefaultPsw), std::string::npos);
        EXPECT_EQ(line.find(kKey), std::string::npos);
    }
}

TEST_F(GMLoadTest, ARefusedDefaultAccountIsPrinted) {
    ASSERT_EQ(luaL_dostring(Lua()->State(), "def_accountminlength = 4"), 0);
    korvath_test::OutputCapture capture;
    gm_.Load(&connection_);
    EXPECT_TRUE(Sent().empty());
    EXPECT_TRUE(gm_.Accounts().empty());
    EXPECT_EQ(capture.ConsoleLines(),
              (std::vector<std::string>{
                  "正在加载GM账号", "GM::Load 默认GM账号qu8添加失败,没有可用的GM账号", "完毕"}));
}

// Row 2 holds the form made for id 1, so reading it with id 2 fails with error 3. Row 3's text
// fails with error 1. Both rows are skipped with a printed line, and because stored rows exist, no
// default account is added.
TEST_F(GMLoadTest, StoredAccountsLoadAndABadRowIsSkipped) {
    Insert(1, "qu8", encrypt_.Set_String(0, 1, kDefaultPsw));
    Insert(2, "copied", encrypt_.Set_String(0, 1, "secret02"));  // another row's form
    Insert(3, "garbage", "not base64!");
    Insert(5, "admin5", encrypt_.Set_String(0, 5, "secret05"));
    korvath_test::OutputCapture capture;
    gm_.Load(&connection_);
    EXPECT_TRUE(Sent().empty()) << "no default account over stored ones";
    EXPECT_EQ(gm_.Check("qu8", kDefaultPsw), 1);
    EXPECT_EQ(gm_.Check("admin5", "secret05"), 5);
    EXPECT_FALSE(gm_.IsExist(2));
    EXPECT_FALSE(gm_.IsExist(3));
    EXPECT_EQ(
        capture.ConsoleLines(),
        (std::vector<std::string>{"正在加载GM账号", "EncryptSystem::Get_String 错误3,nPlayerID=2",
                                  "GM::Load 跳过无法读取的GM账号,id=2",
                                  "EncryptSystem::Get_String 错误1,nPlayerID=3",
                                  "GM::Load 跳过无法读取的GM账号,id=3", "完毕"}));
}

// A skipped row is not loaded, but its id still counts. With ids 1 and 7 in the table, the next
// Add gets 8.
TEST_F(GMLoadTest, ASkippedRowKeepsItsIdFromNewAccounts) {
    Insert(1, "qu8", encrypt_.Set_String(0, 1, kDefaultPsw));
    Insert(7, "broken", "AAAA");
    gm_.Load(&connection_);
    ASSERT_TRUE(gm_.Add("admin8", "secret08"));
    EXPECT_TRUE(gm_.IsExist(8)) << "row 7 is still in the table";
}

// A stored row, even one that cannot be read, stops the default account from being added. The
// no-usable-account line is printed just before the last line.
TEST_F(GMLoadTest, OnlyBadRowsLeaveNoAccountAndSaySo) {
    Insert(4, "broken", "AAAA");
    korvath_test::OutputCapture capture;
    gm_.Load(&connection_);
    EXPECT_TRUE(Sent().empty()) << "id 1 is not added beside a stored row";
    EXPECT_TRUE(gm_.Accounts().empty());
    const std::vector<std::string> lines = capture.ConsoleLines();
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines[lines.size() - 2], "GM::Load 没有可用的GM账号");
}

// Codes are 0 valid, 1 too short, 2 too long and 3 bad characters, and length is tested first, so
// "_" gives 1. Name length counts bytes: one two-byte GBK character meets the minimum of 2, while
// eight such characters plus "a" make 17 bytes, past the limit of 16.
TEST(TextCheckTest, ChecksTestLengthThenCharacters) {
    Talvik::LuaSys* lua = Talvik::SSingleton<Talvik::LuaSys>::Instance();
    lua->Init();
    ASSERT_EQ(luaL_dostring(lua->State(), kSettings), 0);
    ASSERT_TRUE(korvath_test::StartUpAccepts(lua));
    struct Row {
        const char* name;
        int (*check)(const char*);
        const char* text;
        int code;
    } rows[] = {
        {"account", CheckAccount, "abc", 0},
        {"account too short", CheckAccount, "ab", 1},
        {"account too long", CheckAccount, "a2345678901234567890x", 2},
        {"account with _", CheckAccount, "ab_c", 3},
        {"short account with _ is short first", CheckAccount, "_", 1},
        {"password", CheckPsw, "Abc123", 0},
        {"password too short", CheckPsw, "abc12", 1},
        {"password with a blank", CheckPsw, "abc 123", 3},
        {"name GBK", CheckName, "\xC4\xE3\xBA\xC3", 0},
        {"name of one GBK character is 2 bytes", CheckName, "\xC4\xE3", 0},
        {"name too short", CheckName, "a", 1},
        {"name too long", CheckName,
         "\xC4\xE3\xC4\xE3\xC4\xE3\xC4\xE3\xC4\xE3\xC4\xE3\xC4\xE3\xC4\xE3"
         "a",
         2},
        {"name not GBK", CheckName, "ab\xFF\x20", 3},
        {"name with \"", CheckName, "ab\"c", 3},
        {"name with '", CheckName, "O'Neil", 0},
        {"name with a line break", CheckName, "ab\nGO", 3},
        {"name with a tab", CheckName, "ab\tc", 3},
        {"account with a line break", CheckAccount, "abc\n", 3},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(row.check(row.text), row.code);
    }
    // Codes 0 to 3 each have their own text; any other code, such as 7, gets the fallback.
    EXPECT_EQ(GetPswCheckText(0), "密码有效");
    EXPECT_EQ(GetPswCheckText(1), "密码太短");
    EXPECT_EQ(GetPswCheckText(2), "密码太长");
    EXPECT_EQ(GetPswCheckText(3), "密码含有非法字符");
    EXPECT_EQ(GetPswCheckText(7), "其他错误");
    lua->Close();
}

}  // namespace
