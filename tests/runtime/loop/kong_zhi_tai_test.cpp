/*
 * Tests the console command table: registering names and aliases, splitting and matching typed
 * lines, checking argument counts, the help listing, and the reading thread. Each test builds the
 * console on the read end of a pipe and types into the write end. A test sink collects everything
 * the console prints into output_. Ordinary commands are queued on the MsgSys as SCommandMsg and
 * run only when RunQueued takes them, the way the main loop would. Immediate commands run inside
 * Execute or on the console thread, and Recorder keeps the words each command receives.
 */
#include "framework/runtime/loop/kong_zhi_tai.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <mutex>

#include "framework/runtime/loop/main_thread.h"
#include "framework/runtime/loop/msg_sys.h"
#include "support/watchdog.h"

namespace {

using Talvik::KongZhiTai;
using Talvik::MainThread;
using Talvik::MsgSys;
using Talvik::SCommandMsg;
using Talvik::SMsg;

// Commands of the tests; words arrive on the main thread or, for immediate ones, on the
// console thread.
class Recorder {
  public:
    void On(std::vector<std::string>& words) {
        // The lock is needed because immediate commands call On from the console thread while the
        // test reads Seen.
        std::lock_guard<std::mutex> hold(mutex_);
        seen_.push_back(words);
    }
    std::vector<std::vector<std::string>> Seen() {
        std::lock_guard<std::mutex> hold(mutex_);
        // Returns a copy, so the caller can read the words after the lock is released.
        return seen_;
    }

  private:
    std::mutex mutex_;
    std::vector<std::vector<std::string>> seen_;
};

class KongZhiTaiTest : public ::testing::Test {
  protected:
    KongZhiTaiTest() {
        int fds[2];
        // The console reads lines from fds[0], and Type writes the test's input into fds[1].
        EXPECT_EQ(pipe(fds), 0);
        readEnd_ = fds[0];
        writeEnd_ = fds[1];
        console_ = std::make_unique<KongZhiTai>(readEnd_, &queue_);
        // The sink can be called from the console thread, so output_ is only touched under
        // outputLock_.
        console_->Writer().SetSinkForTest([this](std::string_view text) {
            std::lock_guard<std::mutex> hold(outputLock_);
            output_.emplace_back(text);
        });
    }
    ~KongZhiTaiTest() override {
        // The console goes first, while both pipe ends are still open. Closing the write end next
        // is skipped if a test already closed it, and the read end the console used is closed
        // last.
        console_.reset();
        CloseInput();
        close(readEnd_);
    }

    std::vector<std::string> Output() {
        std::lock_guard<std::mutex> hold(outputLock_);
        return output_;
    }
    void Type(const std::string& text) {
        ASSERT_EQ(write(writeEnd_, text.data(), text.size()), static_cast<ssize_t>(text.size()));
    }
    void CloseInput() {
        // Closing the write end tells the reader that input has ended. Setting writeEnd_ to -1
        // keeps a second call, or the destructor, from closing it again.
        if (writeEnd_ >= 0)
            close(writeEnd_);
        writeEnd_ = -1;
    }
    // Runs the queued commands as the main loop would, returning how many ran.
    size_t RunQueued() {
        std::vector<SMsg*> taken = queue_.TakeAll();
        for (SMsg* msg : taken) {
            // Every message these tests queue is a command, so the cast is unchecked. bind_ passes
            // the words after the command name to the registered member.
            auto* command = static_cast<SCommandMsg*>(msg);
            command->bind_->Call(command->words_);
            delete msg;
        }
        return taken.size();
    }

    MainThread loop_;
    MsgSys queue_{&loop_};
    int readEnd_ = -1;
    int writeEnd_ = -1;
    std::unique_ptr<KongZhiTai> console_;
    std::mutex outputLock_;
    std::vector<std::string> output_;
    Recorder recorder_;
};

TEST_F(KongZhiTaiTest, HelpListsTheCommandsPaddedInBytes) {
    // Registered with alias q; the help listing shows the alias in brackets after the name.
    console_->AddCommand("quit", "退出", &recorder_, &Recorder::On, 0, "q");
    console_->Execute("help");
    // help is itself an ordinary command, so its listing appears only once RunQueued runs it.
    ASSERT_EQ(RunQueued(), 1u);
    // The listing is framed by two rules of 41 dashes. The built-in commands come before the
    // registered quit.
    const std::string rule(41, '-');
    // The widths count GBK bytes: each Chinese character is two.
    EXPECT_EQ(Output(), (std::vector<std::string>{
                            rule,
                            "help           列出所有命令                                 需0个参数",
                            "cls            清除显示                                     需0个参数",
                            "settitle       设置标题                                     需1个参数",
                            "packer         得到当前未处理网络包数量                     需0个参数",
                            "quit[q]        退出                                         需0个参数",
                            rule,
                        }));
}

struct LineCase {
    const char* line;
    std::vector<std::vector<std::string>> words;  // what the command received
    const char* printed;                          // null: nothing printed
};

// Lets gtest show a failing case as its quoted input line.
void PrintTo(const LineCase& c, std::ostream* os) {
    *os << '"' << c.line << '"';
}

class KongZhiTaiLineTest : public KongZhiTaiTest, public ::testing::WithParamInterface<LineCase> {};

TEST_P(KongZhiTaiLineTest, SplitsMatchesAndCountsWords) {
    // addgm takes exactly two arguments and has the alias ag. Each case then checks what the
    // recorder got and what was printed.
    console_->AddCommand("addgm", "增加gm", &recorder_, &Recorder::On, 2, "ag");
    const LineCase& c = GetParam();
    console_->Execute(c.line);
    RunQueued();
    EXPECT_EQ(recorder_.Seen(), c.words);
    if (c.printed == nullptr) {
        EXPECT_TRUE(Output().empty());
    } else {
        EXPECT_EQ(Output(), std::vector<std::string>{c.printed});
    }
}

// Words are split on spaces only. Leading, trailing and repeated spaces therefore vanish, but a
// tab keeps "addgm\ta" as one unknown word. An empty or blank line is an invalid command. Names
// match exactly, so addgmx and ADDGM find nothing. One word too few or too many prints the
// expected count and calls nothing.
INSTANTIATE_TEST_SUITE_P(
    Lines, KongZhiTaiLineTest,
    ::testing::Values(LineCase{"addgm a b", {{"a", "b"}}, nullptr},
                      LineCase{"   addgm   a    b   ", {{"a", "b"}}, nullptr},
                      LineCase{"ag x y", {{"x", "y"}}, nullptr},
                      LineCase{"addgm a", {}, "参数个数错误,应输入2个参数"},
                      LineCase{"addgm a b c", {}, "参数个数错误,应输入2个参数"},
                      LineCase{"help x", {}, "参数个数错误,应输入0个参数"},
                      LineCase{"settitle a b", {}, "参数个数错误,应输入1个参数"},
                      LineCase{"addgm\ta b", {}, "无效命令"}, LineCase{"    ", {}, "无效命令"},
                      LineCase{"", {}, "无效命令"},
                      LineCase{
                          "ADDGM a b", {}, "无效命令"},  // Execute takes lines already lower-cased
                      LineCase{"addgmx a b", {}, "无效命令"}),
    [](const ::testing::TestParamInfo<LineCase>& info) {
        // Names each case "Line" followed by its index in the list.
        return "Line" + std::to_string(info.index);
    });

TEST_F(KongZhiTaiTest, RefusesANameOrAliasTakenAlready) {
    console_->AddCommand("reload", "重新加载lua", &recorder_, &Recorder::On, 0);
    // A second registration under a taken name is refused with a message, and the first one stays.
    console_->AddCommand("reload", "again", &recorder_, &Recorder::On, 1);
    // An alias that clashes with an existing name is refused too. The message names the new
    // command, not the alias.
    console_->AddImmCommand("other", "x", &recorder_, &Recorder::On, 0, "reload");
    // The alias help clashes with the built-in help command.
    console_->AddCommand("alias", "x", &recorder_, &Recorder::On, 0, "help");
    // A null name or a null member function is refused with no message at all, as the expected
    // output shows.
    console_->AddCommand(nullptr, "x", &recorder_, &Recorder::On, 0);
    console_->AddCommand<Recorder>("nofun", "x", &recorder_, nullptr, 0);
    EXPECT_EQ(Output(), (std::vector<std::string>{"AddCommand命令相同,相同的命令为reload",
                                                  "AddImmCommand命令相同,相同的命令为other",
                                                  "AddCommand命令相同,相同的命令为alias"}));
    // Cleared directly, because no console thread is running to call the sink at the same time.
    output_.clear();
    console_->Execute("reload");  // the first registration, with no arguments
    console_->Execute("nofun");
    // Only reload is queued. nofun was never registered, so executing it prints the
    // invalid-command line.
    EXPECT_EQ(RunQueued(), 1u);
    EXPECT_EQ(Output(), std::vector<std::string>{"无效命令"});
}

TEST_F(KongZhiTaiTest, RegistrationLowerCasesNamesButNotGbkTrailBytes) {
    // Names and aliases are lower-cased when registered, so ECHO with alias E matches "e".
    console_->AddCommand("ECHO", "Say IT", &recorder_, &Recorder::On, 1, "E");
    console_->Execute("e x");
    EXPECT_EQ(RunQueued(), 1u);
    // 0xB1 0x41 is one GBK character whose second byte is an "A".
    EXPECT_EQ(KongZhiTai::LowerCase("AB\xB1\x41Z"), "ab\xB1\x41z");
}

TEST_F(KongZhiTaiTest, ImmediateCommandRunsAtOnceAndPackerCountsTheQueue) {
    console_->AddImmCommand("now", "x", &recorder_, &Recorder::On, 0);
    // An immediate command runs inside Execute and leaves nothing on the queue.
    console_->Execute("now");
    EXPECT_EQ(recorder_.Seen().size(), 1u);
    EXPECT_EQ(queue_.GetSize(), 0u);

    // One message is added and taken, so the queue's total of taken messages becomes 1 and its
    // size goes back to 0.
    queue_.AddClientConnectMsg(nullptr);
    delete queue_.TakeAll()[0];
    console_->Execute("help");
    console_->Execute("cls");
    // help and cls are queued, while packer runs at once. packer therefore reports the two waiting
    // commands as the current count and the one taken message as the total.
    console_->Execute("packer");
    EXPECT_EQ(Output(),
              (std::vector<std::string>{"当前未处理网络包数量=2", "总共处理网络包数量=1"}));
    EXPECT_EQ(RunQueued(), 2u);
}

TEST_F(KongZhiTaiTest, ThreadRunsTypedLinesAndStopsAtEndOfInput) {
    console_->AddCommand("echo", "x", &recorder_, &Recorder::On, 1);
    console_->AddImmCommand("imm", "x", &recorder_, &Recorder::On, 1);
    // The console thread starts reading the pipe line by line.
    console_->StartThread(true, 0);
    // UTF-8 from the terminal arrives in GBK; letters are lower-cased; CR LF is a line end.
    Type(
        "IMM \xE4\xB8\xAD\xE6\x96\x87"
        "ABC\r\n\nEcho X\nimm last");
    CloseInput();
    // End of input stops the reading thread by itself: IsRun drops to 0 before StopThread is
    // called.
    ASSERT_TRUE(korvath_test::WaitUntil([this] { return console_->IsRun() == 0; }));
    console_->StopThread();
    // Only the immediate imm calls ran on the thread. The first line arrives converted to GBK and
    // lower-cased. The last line still runs at end of input even though it has no newline. The
    // empty line between them is skipped without an error.
    EXPECT_EQ(recorder_.Seen(), (std::vector<std::vector<std::string>>{{"中文abc"}, {"last"}}));
    // echo was queued rather than run; lower-casing turned "Echo X" into echo with the word x.
    EXPECT_EQ(RunQueued(), 1u);
    EXPECT_EQ(recorder_.Seen().back(), std::vector<std::string>{"x"});
    EXPECT_TRUE(Output().empty());
}

TEST_F(KongZhiTaiTest, StopWakesAReaderWaitingForInput) {
    console_->StartThread(true, 0);
    // StopThread must end a reader that is blocked on the pipe with nothing typed.
    console_->StopThread();
    EXPECT_EQ(console_->IsRun(), 0);
    // And it starts again: the wake-up was used up.
    console_->AddImmCommand("imm", "x", &recorder_, &Recorder::On, 0);
    console_->StartThread(true, 0);
    Type("imm\n");
    ASSERT_TRUE(korvath_test::WaitUntil([this] { return recorder_.Seen().size() == 1; }));
    console_->StopThread();
}

TEST_F(KongZhiTaiTest, OverlongLineIsCutAtTheLimit) {
    console_->AddImmCommand("imm", "x", &recorder_, &Recorder::On, 1);
    console_->StartThread(true, 0);
    // The line "imm " plus a word of kMaxLine bytes is four bytes longer than the limit.
    std::string word(KongZhiTai::kMaxLine, 'w');
    // Written from another thread, so that a write larger than the pipe can hold does not block
    // the test while the console drains it.
    std::thread writer([this, word] {
        Type("imm " + word + "\n");
        CloseInput();
    });
    writer.join();
    ASSERT_TRUE(korvath_test::WaitUntil([this] { return console_->IsRun() == 0; }));
    console_->StopThread();
    ASSERT_EQ(recorder_.Seen().size(), 1u);
    // The line is cut to kMaxLine bytes. Taking away the four bytes of "imm " leaves kMaxLine - 4
    // for the word, and the cut-off tail does not call imm a second time.
    EXPECT_EQ(recorder_.Seen()[0][0].size(), KongZhiTai::kMaxLine - 4);
}

}  // namespace
