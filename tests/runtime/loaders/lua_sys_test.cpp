/*
 * Exercises LuaSys, the wrapper around one Lua state: running single files and whole folders,
 * turning globals and stack values into Data, pushing values, calling global functions,
 * registering C functions, and reloading. Each fixture test runs inside a fresh temporary working
 * directory, so relative folder names such as "Lua" resolve there; SetUp calls Init and TearDown
 * calls Close. Many checks read the raw stack height through Top to prove that each call leaves
 * the stack as it found it. The reload tests show that loaded files, folders and registered
 * functions are remembered and replayed into a new state, which replaces the current one only when
 * every replayed script succeeds and the optional test accepts it.
 */
#include "framework/runtime/loaders/lua_sys.h"

#include <stdlib.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "framework/foundation/file_sys.h"
#include "framework/foundation/print_sys.h"
#include "framework/foundation/singleton.h"
#include "support/expect_assertion.h"
#include "support/output_capture.h"

namespace {

namespace fs = std::filesystem;
using korvath_test::ExpectAssertion;
using korvath_test::OutputCapture;
using Talvik::Data;
using Talvik::LuaSys;
using Strings = std::vector<std::string>;

// A canonical text of a value with the keys of each table sorted, since lua_next
// yields hash keys in no promised order.
std::string Describe(const Data& value) {
    // Types other than number, string and table describe as "nil"; booleans never reach here as
    // their own kind, since the tests expect true to come back as "1".
    switch (value.GetType()) {
        case Talvik::DATA_NUMBER:
            // The expected texts are whole numbers such as "-2" and "12345678901234", so the
            // comparisons depend on ToNumber yielding a value that std::to_string prints without a
            // fraction.
            return std::to_string(value.ToNumber());
        case Talvik::DATA_STRING:
            return "\"" + value.ToString() + "\"";
        case Talvik::DATA_TABLE: {
            Strings pairs;
            // Entries are read by position from 0 to GetNum()-1, each key and value described
            // recursively, so nested tables get the same canonical form.
            for (int i = 0; i < value.GetNum(); ++i) {
                pairs.push_back(Describe(*value.GetKey(i)) + "=" + Describe(*value.GetValue(i)));
            }
            // Sorting the "key=value" strings gives one order however Lua iterated; for example
            // "\"x\"=…" sorts before "-1=…" and "1=10" because '"' (0x22) comes before '-' (0x2D)
            // and the digits.
            std::sort(pairs.begin(), pairs.end());
            std::string text = "{";
            for (const std::string& pair : pairs) {
                // The first pair is found by text still being just "{" (size 1): "{" becomes "{a",
                // then "{a,b", so no comma is ever placed first or last.
                text += (text.size() > 1 ? "," : "") + pair;
            }
            return text + "}";
        }
        default:
            return "nil";
    }
}

// Keeps the order of the list, so results of ExecFun and TakeStack compare position by position
// against the expected texts.
Strings Describe(const std::vector<Data>& values) {
    Strings texts;
    for (const Data& value : values) {
        texts.push_back(Describe(value));
    }
    return texts;
}

// Each test writes its scripts into a fresh folder of its own and runs with that folder
// as the working directory.
class LuaSysTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // mkdtemp replaces the trailing XXXXXX in place, which is why the pattern lives in a
        // writable std::string whose data() is passed.
        std::string pattern = (fs::temp_directory_path() / "korvath_lua_sys_XXXXXX").string();
        // ASSERT in SetUp stops the test before it changes the working directory to a folder that
        // was never made.
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        // The previous working directory is kept so TearDown can return to it; every relative path
        // such as "Lua" depends on the change made next.
        old_cwd_ = fs::current_path();
        fs::current_path(pattern);
        root_ = Talvik::FileSys::GetCurrentPath();  // as LoadFolder will see it
        lua_.Init();
    }
    void TearDown() override {
        // The Lua state is closed before its folder is removed, and the working directory is
        // restored first so the process never sits inside a deleted folder.
        lua_.Close();
        fs::current_path(old_cwd_);
        // The error_code overload keeps a failed removal from throwing out of TearDown.
        std::error_code ec;
        fs::remove_all(root_, ec);
    }

    // Builds the absolute paths that the assertion and console messages are compared against.
    std::string Path(const std::string& relative) const { return root_ + "/" + relative; }

    void Write(const std::string& relative, const std::string& content) const {
        // Creating every parent folder lets names like "sub/z/e.lua" be written in one call.
        fs::create_directories(fs::path(Path(relative)).parent_path());
        // Binary mode keeps bytes exact, and the temporary stream closes at the end of the
        // statement, so the file is complete before any load reads it.
        std::ofstream(Path(relative), std::ios::binary) << content;
    }

    // The raw stack height is the check that a LuaSys call popped everything it pushed.
    int Top() { return lua_gettop(lua_.State()); }

    fs::path old_cwd_;
    std::string root_;
    // Holds no state until SetUp calls Init; an object that was never initialised, like
    // without_state below, makes loads and GetGlobal assert.
    LuaSys lua_;
};

TEST_F(LuaSysTest, RunsFolderFilesInByteOrderThenSubFolders) {
    // Every script appends its own name and a comma to the global order, so the final string
    // records the order in which the scripts ran.
    const char* record = "order = (order or '') .. '%s,'";
    char text[128];
    // The names are written out of order, so a matching result can only come from LoadFolder's own
    // sorting.
    for (const char* name : {"b.lua", "a.lua", "xlua", "sub/c.lua", "A_sub/d.lua", "sub/z/e.lua"}) {
        snprintf(text, sizeof text, record, name);
        Write(std::string("Lua/") + name, text);
    }
    Write("Lua/notes.txt", "this is not Lua");  // not run: the name does not end in lua
    // The suffix test is case-sensitive, so ".LUA" is skipped like the text file.
    Write("Lua/a.LUA", "this is not Lua");

    // Expected order: this folder's files by byte value ("a.lua" < "b.lua" < "xlua"), then
    // subfolders also by byte, so "A_sub" (0x41) precedes "sub" (0x73), and sub's own c.lua runs
    // before its subfolder z.
    EXPECT_TRUE(lua_.LoadFolder("Lua"));
    EXPECT_EQ(lua_.GetGlobal("order").ToString(),
              "a.lua,b.lua,xlua,A_sub/d.lua,sub/c.lua,sub/z/e.lua,");
}

TEST_F(LuaSysTest, StartUpOnTheSingletonLetsLuaPrivateOverrideLua) {
    Write("Lua/settings.lua", "def_at_max = 100\ndef_at_minute = 6");
    Write("Lua_Private/private.lua", "def_at_max = 120");
    // The singleton is a separate LuaSys from the fixture's lua_, so it is initialised here; both
    // folders then run into the same state, the later one overwriting def_at_max while
    // def_at_minute stays.
    LuaSys* lua = Talvik::SSingleton<LuaSys>::Instance();
    lua->Init();
    lua->LoadFolder("Lua");
    lua->LoadFolder("Lua_Private");
    EXPECT_EQ(lua->GetGlobal("def_at_max").ToInt(), 120);
    EXPECT_EQ(lua->GetGlobal("def_at_minute").ToInt(), 6);
    // The singleton lives past this test, so its state is closed here rather than by TearDown.
    lua->Close();
}

TEST_F(LuaSysTest, MissingFolderRunsNothingAndIsRemembered) {
    Write("Lua/settings.lua", "def_at_max = 100");
    EXPECT_TRUE(lua_.LoadFolder("Lua"));
    // A folder that does not exist yet runs nothing but still returns true and is added to the
    // reload list.
    EXPECT_TRUE(lua_.LoadFolder("Lua_Private"));
    EXPECT_EQ(lua_.GetGlobal("def_at_max").ToInt(), 100);

    // Created after start-up: the reload lists the folder again.
    Write("Lua_Private/private.lua", "def_at_max = 120");
    EXPECT_TRUE(lua_.Reload());
    EXPECT_EQ(lua_.GetGlobal("def_at_max").ToInt(), 120);
}

TEST_F(LuaSysTest, GetGlobalConvertsEveryKind) {
    Write("kinds.lua",
          "yes = true\n no = false\n"
          "pos = 2.7\n neg = -2.7\n negative_fraction = -0.5\n whole = 12345678901234\n"
          "huge = 1e300\n negative_huge = -1e300\n infinite = math.huge\n"
          "two_63 = 2^63\n minus_two_63 = -2^63\n not_a_number = 0/0\n"
          "text = 'GBK \xC4\xE3\xBA\xC3'\n zero_inside = 'ab\\0cd'\n digits = '123'\n");
    // ASSERT stops here so the cases below never run against globals that were not set.
    ASSERT_TRUE(lua_.LoadFile(Path("kinds.lua").c_str()));
    // With 7 below, each GetGlobal must leave the height at exactly 1, proving it pops its own
    // value.
    lua_pushinteger(lua_.State(), 7);  // a caller's value stays where it is

    struct Case {
        const char* name;
        std::string expected;
    };
    // Fractions truncate toward zero (2.7 to 2, -0.5 to 0), values past the 64-bit range clamp
    // (1e300, math.huge and 2^63 to INT64_MAX, -2^63 to INT64_MIN), NaN gives 0, strings keep
    // their bytes up to the first zero byte, and '123' stays a string.
    const Case cases[] = {
        {"yes", "1"},
        {"no", "0"},
        {"pos", "2"},
        {"neg", "-2"},
        {"negative_fraction", "0"},
        {"whole", "12345678901234"},
        {"huge", std::to_string(INT64_MAX)},
        {"negative_huge", std::to_string(INT64_MIN)},
        {"infinite", std::to_string(INT64_MAX)},
        {"two_63", std::to_string(INT64_MAX)},
        {"minus_two_63", std::to_string(INT64_MIN)},
        {"not_a_number", "0"},
        {"text", "\"GBK \xC4\xE3\xBA\xC3\""},
        {"zero_inside", "\"ab\""},
        {"digits", "\"123\""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Describe(lua_.GetGlobal(c.name)), c.expected) << c.name;
        EXPECT_EQ(Top(), 1) << c.name;
    }
    // A null name yields nil without asserting, unlike a missing name.
    EXPECT_TRUE(lua_.GetGlobal(nullptr).IsNil());
}

TEST_F(LuaSysTest, GetGlobalNumberReadsOnlyNumbers) {
    Write("numbers.lua", "ratio = 2.7\n negative = -0.25\n digits = '123'\n flag = true");
    ASSERT_TRUE(lua_.LoadFile(Path("numbers.lua").c_str()));
    EXPECT_DOUBLE_EQ(lua_.GetGlobalNumber("ratio"), 2.7);
    EXPECT_DOUBLE_EQ(lua_.GetGlobalNumber("negative"), -0.25);
    // GetGlobalNumber reads only number globals: a numeric string, a boolean, a missing name and a
    // null name all give 0 and never assert, and the stack is left empty.
    EXPECT_EQ(lua_.GetGlobalNumber("digits"), 0);
    EXPECT_EQ(lua_.GetGlobalNumber("flag"), 0);
    EXPECT_EQ(lua_.GetGlobalNumber("def_missing"), 0);
    EXPECT_EQ(lua_.GetGlobalNumber(nullptr), 0);
    EXPECT_EQ(Top(), 0);
}

TEST_F(LuaSysTest, MissingOrUnconvertibleGlobalAsserts) {
    Write("f.lua", "a_function = print");
    ASSERT_TRUE(lua_.LoadFile(Path("f.lua").c_str()));
    // A missing global and a value that does not convert, such as a function, assert with the same
    // message naming the global.
    ExpectAssertion([&] { lua_.GetGlobal("def_missing"); }, "LuaSys::GetGlobal def_missing未找到");
    ExpectAssertion([&] { lua_.GetGlobal("a_function"); }, "LuaSys::GetGlobal a_function未找到");
    EXPECT_EQ(Top(), 0);

    // With no state at all, GetGlobal asserts in the same way.
    LuaSys without_state;
    ExpectAssertion([&] { without_state.GetGlobal("x"); }, "LuaSys::GetGlobal x未找到");
}

TEST_F(LuaSysTest, TablesConvertRecursivelyAndKeepTheFirstOfDuplicateKeys) {
    Write("tables.lua",
          "t = { 10, 'two', x = { y = { z = 3 }, flag = false }, f = print, [print] = 1,\n"
          "      [true] = 'true key', [-1.9] = 'minus one' }\n"
          "dup = { [1] = 'array first', [1.5] = 'hash later' }\n"
          "empty = {}\n");
    // Functions are dropped both as values (f) and as keys ([print]), false becomes 0, and the key
    // -1.9 truncates to -1.
    ASSERT_TRUE(lua_.LoadFile(Path("tables.lua").c_str()));
    // true converts to the key 1 as well; the array item comes first and stays.
    EXPECT_EQ(Describe(lua_.GetGlobal("t")),
              "{\"x\"={\"flag\"=0,\"y\"={\"z\"=3}},-1=\"minus one\",1=10,2=\"two\"}");
    // The key 1.5 truncates to 1, which 'array first' already holds, so the later entry is dropped
    // rather than overwriting it.
    EXPECT_EQ(Describe(lua_.GetGlobal("dup")), "{1=\"array first\"}");
    EXPECT_EQ(Describe(lua_.GetGlobal("empty")), "{}");
}

TEST_F(LuaSysTest, NestingPastSixtyFourLevelsFailsWithoutRecursingForever) {
    // chain(n) starts from one empty table and wraps it n-1 times, so chain(64) has 64 levels;
    // wrapped holds deep65 one level down, making 66; loop refers to itself, so only the depth
    // limit stops its conversion.
    Write("deep.lua",
          "local function chain(n) local t = {} for i = 2, n do t = { t } end return t end\n"
          "deep64 = chain(64)\n deep65 = chain(65)\n"
          "wrapped = { ok = 1, inner = deep65 }\n"
          "loop = { name = 'loop' }\n loop.self = loop\n loop.again = loop\n");
    ASSERT_TRUE(lua_.LoadFile(Path("deep.lua").c_str()));

    Data deep = lua_.GetGlobal("deep64");
    int levels = 1;
    // Walks down while a table has its single entry; the innermost empty table has GetNum 0 and
    // ends the walk, so 63 descents plus the starting 1 give 64.
    for (const Data* t = &deep; t->GetNum() == 1; t = t->GetValue(0)) {
        ++levels;
    }
    EXPECT_EQ(levels, 64);

    // Every table deeper than 64 levels asserts, whether it is deep by itself, deep through a
    // field, or endless through self-reference.
    ExpectAssertion([&] { lua_.GetGlobal("deep65"); }, "LuaSys::GetGlobal deep65未找到");
    ExpectAssertion([&] { lua_.GetGlobal("wrapped"); }, "LuaSys::GetGlobal wrapped未找到");
    ExpectAssertion([&] { lua_.GetGlobal("loop"); }, "LuaSys::GetGlobal loop未找到");
    EXPECT_EQ(Top(), 0);

    // ToData reports the failure, leaves an empty table and the Lua table where it was.
    lua_getfield(lua_.State(), LUA_GLOBALSINDEX, "loop");
    // The output starts as a string to show that a failed ToData replaces it with an empty table.
    Data out = "old";
    EXPECT_FALSE(lua_.ToData(out));
    EXPECT_EQ(Describe(out), "{}");
    EXPECT_EQ(Top(), 1);
    EXPECT_TRUE(lua_istable(lua_.State(), -1));
}

TEST_F(LuaSysTest, ToDataNeedsATableOnTop) {
    Data out;
    // On an empty stack ToData returns false and still leaves out as an empty table.
    EXPECT_FALSE(lua_.ToData(out));  // empty stack
    EXPECT_TRUE(out.IsTable());
    lua_pushinteger(lua_.State(), 3);
    // A non-table on top is refused and left in place, so the height stays 1.
    EXPECT_FALSE(lua_.ToData(out));
    EXPECT_EQ(Top(), 1);
}

TEST_F(LuaSysTest, FailingScriptsAssertWithTheirPath) {
    Write("syntax.lua", "x = = 1");
    Write("raises.lua", "ran_before_error = 1\nerror('stop')");
    for (const char* name : {"syntax.lua", "raises.lua", "missing.lua"}) {
        const std::string path = Path(name);
        // A syntax error, an error raised while running and a missing file all assert with the
        // same message carrying the full path.
        ExpectAssertion([&] { lua_.LoadFile(path.c_str()); },
                        "LuaSys::LoadFile 打开Lua文件" + path + "失败");
    }
    // Statements before the error already ran and are not undone.
    EXPECT_EQ(lua_.GetGlobal("ran_before_error").ToInt(), 1);
    EXPECT_EQ(Top(), 0);

    Write("Lua/1.lua", "first = 1");
    Write("Lua/2.lua", "second = ");
    Write("Lua/3.lua", "third = 3");
    // Files run in byte order; 2.lua fails, and the message names the full-path folder loader and
    // that file.
    ExpectAssertion([&] { lua_.LoadFolder("Lua"); },
                    "LuaSys::LoadFolderByFullPath 打开Lua文件" + Path("Lua/2.lua") + "失败");
    // 1.lua ran before the failure and its global stays.
    EXPECT_EQ(lua_.GetGlobal("first").ToInt(), 1);
    EXPECT_EQ(lua_.GetGlobalNumber("third"), 0);  // later files do not run
}

TEST_F(LuaSysTest, BadArgumentsAssert) {
    // An empty or null path, and an object with no state, all assert with the same fixed message.
    ExpectAssertion([&] { lua_.LoadFile(""); }, "LuaSys::LoadFile 错误1");
    ExpectAssertion([&] { lua_.LoadFile(nullptr); }, "LuaSys::LoadFile 错误1");
    ExpectAssertion([&] { lua_.LoadFolder(""); }, "LuaSys::LoadFolder 错误1");
    ExpectAssertion([&] { lua_.LoadFolderByFullPath(nullptr); },
                    "LuaSys::LoadFolderByFullPath 错误1");

    Write("a.lua", "a = 1");
    LuaSys without_state;
    const std::string path = Path("a.lua");
    ExpectAssertion([&] { without_state.LoadFile(path.c_str()); }, "LuaSys::LoadFile 错误1");
    ExpectAssertion([&] { without_state.LoadFolder("Lua"); }, "LuaSys::LoadFolder 错误1");
    ExpectAssertion([&] { without_state.LoadFolderByFullPath(root_.c_str()); },
                    "LuaSys::LoadFolderByFullPath 错误1");
}

TEST_F(LuaSysTest, PushingWithoutEndAssertsWhenTheStackIsFull) {
    // Lua's stack holds some thousands of values; far more than that never fit.
    ExpectAssertion(
        [&] {
            // Each Push adds one value; the stack cannot grow to a million, so Push asserts long
            // before the loop ends.
            for (int i = 0; i < 1000000; ++i)
                lua_.Push(static_cast<int64_t>(i));
        },
        "LuaSys::Push 错误1");
}

// luaL_checknumber raises a Lua error when an argument is not a number; otherwise one result, the
// sum, is pushed and counted by the return value.
int Add(lua_State* state) {
    lua_pushnumber(state, luaL_checknumber(state, 1) + luaL_checknumber(state, 2));
    return 1;
}

// Throws a std::exception type, so its message can be carried into the Lua error that LuaSys
// raises.
int Throw(lua_State*) {
    throw std::runtime_error("boom");
}

// Throws a type that is not std::exception, so only a generic text can be reported.
int ThrowInt(lua_State*) {
    throw 5;
}

int RaiseLuaError(lua_State* state) {
    // luaL_error raises the Lua error itself and does not return normally.
    return luaL_error(state, "lua says %d", 7);
}

int Assert(lua_State*) {
    // Triggers a PrintSys assertion from inside a function called by Lua.
    Talvik::SSingleton<Talvik::PrintSys>::Instance()->SASSERT("Assert 参数错误:x");
}

TEST_F(LuaSysTest, ReloadRebuildsFromFilesFoldersAndFunctions) {
    Write("single.lua", "single = 'one'");
    Write("Lua/settings.lua", "def_at_max = 100\nremoved_later = 1");
    ASSERT_TRUE(lua_.LoadFile(Path("single.lua").c_str()));
    ASSERT_TRUE(lua_.LoadFolder("Lua"));
    // Registration is remembered too, so Reload puts add back before replaying the scripts.
    lua_.Register("add", Add);
    lua_.Push(int64_t{9});
    lua_.SetGlobal("set_by_program");  // not replayed: only scripts and functions are

    Write("single.lua", "single = 'two'");
    Write("Lua/settings.lua", "def_at_max = 150");
    // A file added to a remembered folder is found, because Reload lists the folder again.
    Write("Lua/sub/added.lua", "added = add(2, 3)");
    EXPECT_TRUE(lua_.Reload());
    EXPECT_EQ(lua_.GetGlobal("single").ToString(), "two");
    EXPECT_EQ(lua_.GetGlobal("def_at_max").ToInt(), 150);
    // removed_later is gone because the scripts replay into a new state, not over the old one.
    EXPECT_EQ(lua_.GetGlobalNumber("removed_later"), 0);
    EXPECT_EQ(lua_.GetGlobalNumber("set_by_program"), 0);

    // Registered functions are there while the scripts run again, as at start-up.
    EXPECT_EQ(lua_.GetGlobal("added").ToInt(), 5);
    lua_.PushFunction("add");
    lua_.Push(int64_t{40});
    lua_.Push(int64_t{2});
    // ExecFun(1) takes exactly one result: add(40, 2) gives 42.
    EXPECT_EQ(Describe(lua_.ExecFun(1)), Strings{"42"});
    // A second reload replays the same lists, not lists doubled by the first.
    EXPECT_TRUE(lua_.Reload());
    EXPECT_EQ(lua_.GetGlobal("def_at_max").ToInt(), 150);
}

TEST_F(LuaSysTest, FailedReloadPrintsAndKeepsTheOldState) {
    Write("Lua/a.lua", "def_at_max = 100");
    Write("Lua/b.lua", "def_mail_max_num = 50");
    ASSERT_TRUE(lua_.LoadFolder("Lua"));
    lua_.Register("add", Add);
    lua_State* before = lua_.State();

    Write("Lua/a.lua", "def_at_max = 200");
    Write("Lua/b.lua", "def_mail_max_num = ");
    {
        OutputCapture capture;
        // A failed reload prints the message rather than asserting, and returns false.
        EXPECT_FALSE(lua_.Reload());
        EXPECT_EQ(capture.ConsoleLines(),
                  Strings{"LuaSys::LoadFolderByFullPath 打开Lua文件" + Path("Lua/b.lua") + "失败"});
    }
    // The same state pointer proves the new state was dropped; a.lua's 200 had already run in it
    // but never became visible.
    EXPECT_EQ(lua_.State(), before);
    EXPECT_EQ(lua_.GetGlobal("def_at_max").ToInt(), 100);
    EXPECT_EQ(lua_.GetGlobal("def_mail_max_num").ToInt(), 50);

    // The lists are kept too: once the script is mended the reload goes through.
    Write("Lua/b.lua", "def_mail_max_num = 60");
    EXPECT_TRUE(lua_.Reload());
    EXPECT_EQ(lua_.GetGlobal("def_at_max").ToInt(), 200);
    EXPECT_EQ(lua_.GetGlobal("def_mail_max_num").ToInt(), 60);
    lua_.PushFunction("add");
    lua_.Push(int64_t{1});
    lua_.Push(int64_t{2});
    // add is still registered after the successful reload: add(1, 2) gives 3.
    EXPECT_EQ(Describe(lua_.ExecFun(1)), Strings{"3"});
}

TEST_F(LuaSysTest, FailedReloadOfAFileKeepsTheOldState) {
    Write("single.lua", "single = 1");
    ASSERT_TRUE(lua_.LoadFile(Path("single.lua").c_str()));
    fs::remove(Path("single.lua"));
    OutputCapture capture;
    // A remembered file that has been deleted makes the replay fail, and the message names
    // LoadFile and the file's path.
    EXPECT_FALSE(lua_.Reload());
    EXPECT_EQ(capture.ConsoleLines(),
              Strings{"LuaSys::LoadFile 打开Lua文件" + Path("single.lua") + "失败"});
    EXPECT_EQ(lua_.GetGlobal("single").ToInt(), 1);
}

TEST_F(LuaSysTest, ReloadRefusedByItsTestKeepsTheOldState) {
    Write("Lua/a.lua", "def_at_max = 100");
    ASSERT_TRUE(lua_.LoadFolder("Lua"));
    lua_State* before = lua_.State();

    // The test sees the new state whole, before it replaces the current one.
    Write("Lua/a.lua", "def_at_max = 200");
    int seen = 0;
    // The test receives the new LuaSys after every script has run; returning false discards it.
    EXPECT_FALSE(lua_.Reload([&](LuaSys& fresh) {
        seen = fresh.GetGlobal("def_at_max").ToInt();
        return false;
    }));
    EXPECT_EQ(seen, 200);
    EXPECT_EQ(lua_.State(), before);
    EXPECT_EQ(lua_.GetGlobal("def_at_max").ToInt(), 100);

    // Returning true lets the new state replace the current one.
    EXPECT_TRUE(lua_.Reload([](LuaSys&) { return true; }));
    EXPECT_EQ(lua_.GetGlobal("def_at_max").ToInt(), 200);
    // The lists went with the new state: a later reload still finds the folder.
    Write("Lua/a.lua", "def_at_max = 300");
    EXPECT_TRUE(lua_.Reload());
    EXPECT_EQ(lua_.GetGlobal("def_at_max").ToInt(), 300);
}

TEST_F(LuaSysTest, RegisteredFunctionsRaiseLuaErrorsInsteadOfThrowingThroughLua) {
    // Each registered function is wrapped: a std::exception becomes a Lua error "name: message",
    // any other thrown type becomes "name: C++ exception", and an assertion inside also becomes a
    // Lua error.
    lua_.Register("throw", Throw);
    lua_.Register("throw_int", ThrowInt);
    lua_.Register("raise", RaiseLuaError);
    lua_.Register("assert_fails", Assert);
    Write("calls.lua",
          "ok1, e1 = pcall(throw)\n ok2, e2 = pcall(throw_int)\n ok3, e3 = pcall(raise)\n"
          "ok4 = pcall(assert_fails)\n"
          "function calls_throw() return throw() end\n");
    {
        OutputCapture capture;  // the assertion inside assert_fails prints
        ASSERT_TRUE(lua_.LoadFile(Path("calls.lua").c_str()));
    }
    // Booleans come back as numbers, so pcall's false reads as 0.
    EXPECT_EQ(lua_.GetGlobal("ok1").ToInt(), 0);
    EXPECT_EQ(lua_.GetGlobal("e1").ToString(), "throw: boom");
    EXPECT_EQ(lua_.GetGlobal("ok2").ToInt(), 0);
    EXPECT_EQ(lua_.GetGlobal("e2").ToString(), "throw_int: C++ exception");
    EXPECT_EQ(lua_.GetGlobal("ok3").ToInt(), 0);
    // luaL_error's text passes through, with position information that is not checked here.
    EXPECT_NE(lua_.GetGlobal("e3").ToString().find("lua says 7"), std::string::npos);
    EXPECT_EQ(lua_.GetGlobal("ok4").ToInt(), 0);

    // Unprotected inside a script: the script fails and the state stays usable.
    Write("unprotected.lua", "throw()");
    ExpectAssertion([&] { lua_.LoadFile(Path("unprotected.lua").c_str()); },
                    "LuaSys::LoadFile 打开Lua文件" + Path("unprotected.lua") + "失败");
    lua_.PushFunction("calls_throw");
    // A function that throws through ExecFun gives an empty result list and a balanced stack.
    EXPECT_TRUE(lua_.ExecFun(LUA_MULTRET).empty());
    EXPECT_EQ(Top(), 0);
    // Globals set earlier can still be read, showing the state survived the C++ exception.
    EXPECT_EQ(lua_.GetGlobal("ok1").ToInt(), 0);
}

TEST_F(LuaSysTest, RegisterKeepsTheFirstFunctionAndIgnoresBadArguments) {
    lua_.Register("f", Add);
    {
        OutputCapture capture;
        // A second registration under the same name only prints; the first function stays.
        lua_.Register("f", Throw);
        EXPECT_EQ(capture.ConsoleLines(), Strings{"LuaSys::Register 注册函数f重复"});
    }
    // An empty name, a null name and a null function are ignored without printing or asserting.
    lua_.Register("", Add);
    lua_.Register(nullptr, Add);
    lua_.Register("g", nullptr);
    LuaSys without_state;
    without_state.Register("f", Add);  // nothing happens

    lua_.PushFunction("f");
    lua_.Push(int64_t{2});
    lua_.Push(int64_t{5});
    // f is still Add: f(2, 5) gives 7 rather than throwing.
    EXPECT_EQ(Describe(lua_.ExecFun(1)), Strings{"7"});
    lua_getfield(lua_.State(), LUA_GLOBALSINDEX, "g");
    // The null function was not registered, so g is nil.
    EXPECT_TRUE(lua_isnil(lua_.State(), -1));
}

TEST_F(LuaSysTest, ExecFunCallsAGlobalFunctionWithPushedArguments) {
    Write("functions.lua",
          "function echo(...) return ... end\n"
          "function sum_table(t) return t.a + t.list[1] + t.list[2], #t.list end\n"
          "function fails() error('no') end\n"
          "function gives_nil() return 1, nil end\n");
    ASSERT_TRUE(lua_.LoadFile(Path("functions.lua").c_str()));
    lua_pushinteger(lua_.State(), 99);  // below the call base: untouched

    lua_.PushFunction("echo");
    lua_.Push("text");
    lua_.Push(nullptr);  // pushes nothing
    lua_.Push(std::string("string"));
    lua_.Push(int64_t{-3});
    // LUA_MULTRET returns every result: echo hands back the three values that were pushed, and the
    // height returns to 1, the 99 below.
    EXPECT_EQ(Describe(lua_.ExecFun(LUA_MULTRET)), (Strings{"\"text\"", "\"string\"", "-3"}));
    EXPECT_EQ(Top(), 1);

    Data t;
    // Push on the nested "list" adds array entries 1 and 2, so the pushed table is {a=10,
    // list={20,30}}.
    t["a"] = 10;
    t["list"].Push(20);
    t["list"].Push(30);
    t["nothing"];  // a nil value is skipped
    lua_.PushFunction("sum_table");
    lua_.Push(t);
    lua_.Push(Data());  // nil pushes nothing
    // ExecFun(2) asks for two results: 10+20+30 = 60 and #list = 2.
    EXPECT_EQ(Describe(lua_.ExecFun(2)), (Strings{"60", "2"}));

    // A result that does not convert (echo(1) padded with nils) asserts.
    lua_.PushFunction("echo");
    lua_.Push(int64_t{1});
    // echo(1) asked for three results gives 1, nil, nil; a nil result does not convert, so ExecFun
    // asserts, and the stack still returns to the base.
    ExpectAssertion([&] { lua_.ExecFun(3); }, "LuaSys::ExecFun 错误1");
    EXPECT_EQ(Top(), 1);

    // A raised error, or no such function: an empty list, the stack back at the base.
    for (const char* name : {"fails", "no_such_function"}) {
        lua_.PushFunction(name);
        lua_.Push(int64_t{1});
        // A raised error and an unknown function both give an empty list with the pushed argument
        // removed.
        EXPECT_TRUE(lua_.ExecFun(LUA_MULTRET).empty()) << name;
        EXPECT_EQ(Top(), 1) << name;
    }
}

TEST_F(LuaSysTest, PushedValuesRoundTripThroughGlobals) {
    Data value;
    value["name"] = "\xC4\xE3";
    value["n"] = int64_t{-5};
    value["nested"]["list"].Push(1);
    value["nested"]["list"].Push(Data("two"));
    // A numeric key beside string keys, which must come back as the number 7.
    value[7] = 8;
    lua_.Push(value);
    lua_.SetGlobal("pushed");
    EXPECT_EQ(Top(), 0);
    // Comparing canonical texts checks every key and nested value of the round trip.
    EXPECT_EQ(Describe(lua_.GetGlobal("pushed")), Describe(value));

    lua_.Push(int64_t{3});
    lua_.SetGlobal(nullptr);  // nothing: the value stays
    EXPECT_EQ(Top(), 1);
    lua_.SetGlobal("three");
    EXPECT_EQ(lua_.GetGlobal("three").ToInt(), 3);
    lua_.SetGlobal("nothing_to_pop");  // an empty stack: nothing happens
    EXPECT_EQ(Top(), 0);
}

TEST_F(LuaSysTest, TakeStackTakesEveryValueBottomFirst) {
    EXPECT_TRUE(lua_.TakeStack().empty());
    lua_.Push(int64_t{1});
    lua_.Push("a");
    lua_pushnil(lua_.State());                              // dropped
    lua_getfield(lua_.State(), LUA_GLOBALSINDEX, "print");  // dropped
    lua_pushboolean(lua_.State(), 1);
    Data table;
    table["k"] = "v";
    lua_.Push(table);
    // TakeStack converts values from the bottom up, drops nil and the function, turns true into 1,
    // and empties the stack.
    EXPECT_EQ(Describe(lua_.TakeStack()), (Strings{"1", "\"a\"", "1", "{\"k\"=\"v\"}"}));
    EXPECT_EQ(Top(), 0);
}

TEST_F(LuaSysTest, AttachedStateIsUsedButNeverClosed) {
    lua_State* state = luaL_newstate();
    luaL_openlibs(state);
    luaL_dostring(state, "attached = 5");
    LuaSys lua;
    // Attach uses a state made elsewhere without taking ownership of it.
    lua.Attach(state);
    EXPECT_EQ(lua.GetGlobal("attached").ToInt(), 5);
    // Close forgets the attached state but leaves it open, as the read of attached below shows.
    lua.Close();
    EXPECT_EQ(lua.State(), nullptr);
    lua_getfield(state, LUA_GLOBALSINDEX, "attached");  // still open
    EXPECT_EQ(lua_tointeger(state, -1), 5);

    // A reload gives the object a state of its own and leaves the attached one alone.
    lua.Attach(state);
    // Nothing was loaded through LuaSys, so the reload builds an empty state of its own and the
    // attached global is not in it.
    EXPECT_TRUE(lua.Reload());
    EXPECT_NE(lua.State(), state);
    EXPECT_EQ(lua.GetGlobalNumber("attached"), 0);
    lua.Close();
    // The attached state was never closed by LuaSys, so its creator closes it.
    lua_close(state);
}

TEST_F(LuaSysTest, CloseForgetsEverythingAndInitStartsClean) {
    Write("a.lua", "a = 1");
    ASSERT_TRUE(lua_.LoadFile(Path("a.lua").c_str()));
    lua_.Close();
    EXPECT_EQ(lua_.State(), nullptr);
    // Close also forgets the remembered files, so the reload replays nothing.
    EXPECT_TRUE(lua_.Reload());  // nothing remembered: an empty state
    EXPECT_EQ(lua_.GetGlobalNumber("a"), 0);
    lua_.Init();
    EXPECT_EQ(lua_.GetGlobalNumber("a"), 0);
    // string.format is a function, which table conversion drops, so the field reads as nil.
    EXPECT_EQ(lua_.GetGlobal("string")["format"].GetType(), Talvik::DATA_NIL);
    EXPECT_TRUE(lua_.GetGlobal("math")["pi"].IsNumber());  // the standard libraries
}

}  // namespace
