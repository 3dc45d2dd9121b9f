#pragma once
// The operator's console: a thread that reads command lines and runs the commands they
// name, and the only writer of the screen. Any thread may print (the screen writer keeps
// whole lines under its own lock) and register commands; listLock_ guards the command
// list. Ordinary commands run on the main thread through the queue; immediate ones on the
// console thread, under listLock_.

#include <list>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "framework/foundation/console_writer.h"
#include "framework/foundation/slock.h"
#include "framework/runtime/loop/s_cmd_bind.h"
#include "framework/runtime/loop/thread.h"

namespace Talvik {

class MsgSys;

// One registered command. Names, descriptions and aliases are stored lower-cased.
struct SCmdInfo {
    std::string name_;
    std::string description_;
    std::string alias_;  // empty when there is none
    std::unique_ptr<SCmdBind> bind_;
    int count_ = 0;      // the exact number of argument words
    int immediate_ = 0;  // 1: runs on the console thread

    // An empty word never matches.
    bool Match(std::string_view word) const {
        return !word.empty() && (word == name_ || word == alias_);
    }
};

class KongZhiTai : public Thread {
  public:
    // The process's console: reads standard input and posts to the process's queue.
    KongZhiTai();
    // A console that reads inputFd (a pipe in tests) and posts to queue (null: the
    // process's). The descriptor stays the caller's.
    KongZhiTai(int inputFd, MsgSys* queue);
    ~KongZhiTai() override;
    KongZhiTai(const KongZhiTai&) = delete;
    KongZhiTai& operator=(const KongZhiTai&) = delete;

    // Prints one line, the text taken as it stands; null prints nothing.
    void Print(const char* text) { writer_.Print(text); }
    // Formats (at most 5,242,880 bytes) and prints; a null format prints nothing.
    void Printf(const char* format, ...) __attribute__((format(printf, 2, 3)));
    void SetTitle(const char* title) { writer_.SetTitle(title); }

    ConsoleWriter& Writer() { return writer_; }

    template <class T>
    using CommandFun = void (T::*)(std::vector<std::string>& words);

    // Registers a command run on the main thread. Null arguments register nothing; a name
    // or alias already taken is refused with a printed message.
    template <class T>
    void AddCommand(const char* name, const char* description, T* object, CommandFun<T> fun,
                    int count, const char* alias = nullptr) {
        if (object == nullptr || fun == nullptr)
            return;
        Register("AddCommand", name, description, alias, count, 0,
                 std::make_unique<SCmdRealBind<T, CommandFun<T>>>(object, fun));
    }
    // Registers a command run at once on the console thread.
    template <class T>
    void AddImmCommand(const char* name, const char* description, T* object, CommandFun<T> fun,
                       int count, const char* alias = nullptr) {
        if (object == nullptr || fun == nullptr)
            return;
        Register("AddImmCommand", name, description, alias, count, 1,
                 std::make_unique<SCmdRealBind<T, CommandFun<T>>>(object, fun));
    }
    // Withdraws every command of the object. Requires: no queued command names them.
    void RemoveCommands(const void* object);

    // Runs one input line (already in GBK and lower-cased).
    void Execute(const char* line);

    // Wakes the reader and waits for the thread to end.
    void StopThread() override;
    void Run() override;

    void OnHelp(std::vector<std::string>& words);
    void OnCls(std::vector<std::string>& words);
    void OnSetTitle(std::vector<std::string>& words);
    void OnPacker(std::vector<std::string>& words);

    // Lower-cases the bytes A to Z; both bytes of a GBK character stay as they are.
    static std::string LowerCase(std::string_view text);

    // The longest line read; the rest of a longer line is dropped.
    static constexpr size_t kMaxLine = 1048575;

  private:
    void Register(const char* caller, const char* name, const char* description, const char* alias,
                  int count, int immediate, std::unique_ptr<SCmdBind> bind);
    // One line as typed: converted to GBK, lower-cased, run.
    void RunTypedLine(std::string& line);
    MsgSys* Queue();

    ConsoleWriter& writer_;  // the process's screen writer, which outlives every console
    SLock listLock_;
    std::list<std::unique_ptr<SCmdInfo>> commands_;  // guarded by listLock_; in registration order
    int inputFd_;
    int wakeFd_;  // an eventfd: StopThread writes it so the reader's poll returns
    MsgSys* queue_;
};

}  // namespace Talvik
