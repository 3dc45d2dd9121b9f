#include "framework/runtime/loop/kong_zhi_tai.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdarg>
#include <cstdint>

#include "framework/foundation/format.h"
#include "framework/foundation/singleton.h"
#include "framework/runtime/loop/msg_sys.h"

namespace Talvik {

namespace {

bool IsGbkLead(unsigned char c) {
    return c >= 0x81 && c <= 0xFE;
}

std::string FormatText(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string FormatText(const char* format, ...) {
    va_list args;
    va_start(args, format);
    const char* text = FormatV(format, args);
    va_end(args);
    return text != nullptr ? text : "";
}

}  // namespace

KongZhiTai::KongZhiTai() : KongZhiTai(0, nullptr) {}

KongZhiTai::KongZhiTai(int inputFd, MsgSys* queue)
    : writer_(*SSingleton<ConsoleWriter>::Instance()),
      inputFd_(inputFd),
      wakeFd_(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)),
      queue_(queue) {
    AddCommand("help", "列出所有命令", this, &KongZhiTai::OnHelp, 0);
    AddCommand("cls", "清除显示", this, &KongZhiTai::OnCls, 0);
    AddCommand("settitle", "设置标题", this, &KongZhiTai::OnSetTitle, 1);
    AddImmCommand("packer", "得到当前未处理网络包数量", this, &KongZhiTai::OnPacker, 0);
}

KongZhiTai::~KongZhiTai() {
    StopThread();
    if (wakeFd_ >= 0)
        close(wakeFd_);
}

void KongZhiTai::Printf(const char* format, ...) {
    va_list args;
    va_start(args, format);
    const char* text = FormatV(format, args);
    va_end(args);
    Print(text);
}

MsgSys* KongZhiTai::Queue() {
    return queue_ != nullptr ? queue_ : SSingleton<MsgSys>::Instance();
}

std::string KongZhiTai::LowerCase(std::string_view text) {
    std::string out(text);
    for (size_t i = 0; i < out.size(); ++i) {
        const auto c = static_cast<unsigned char>(out[i]);
        if (IsGbkLead(c) && i + 1 < out.size()) {
            ++i;  // a trail byte may fall in A to Z: it is not a letter
        } else if (c >= 'A' && c <= 'Z') {
            out[i] = static_cast<char>(c - 'A' + 'a');
        }
    }
    return out;
}

void KongZhiTai::Register(const char* caller, const char* name, const char* description,
                          const char* alias, int count, int immediate,
                          std::unique_ptr<SCmdBind> bind) {
    if (name == nullptr || description == nullptr)
        return;
    auto info = std::make_unique<SCmdInfo>();
    info->name_ = LowerCase(name);
    info->description_ = LowerCase(description);
    if (alias != nullptr)
        info->alias_ = LowerCase(alias);
    info->bind_ = std::move(bind);
    info->count_ = count;
    info->immediate_ = immediate;
    {
        SLockHold hold(listLock_);
        const bool taken =
            std::any_of(commands_.begin(), commands_.end(), [&info](const auto& existing) {
                return existing->Match(info->name_) || existing->Match(info->alias_);
            });
        if (!taken) {
            commands_.push_back(std::move(info));
            return;
        }
    }
    Printf("%s命令相同,相同的命令为%s", caller, name);
}

void KongZhiTai::RemoveCommands(const void* object) {
    SLockHold hold(listLock_);
    commands_.remove_if([this, object](const std::unique_ptr<SCmdInfo>& info) {
        if (info->bind_->Object() != object)
            return false;
        // A queued call of the command would reach the object after it is gone.
        Queue()->DeleteCommandMsg(info->bind_.get());
        return true;
    });
}

void KongZhiTai::Execute(const char* line) {
    if (line == nullptr)
        return;
    std::string_view rest(line);
    // Only the space separates words; a tab belongs to its word.
    auto skipSpaces = [&rest] {
        const size_t start = rest.find_first_not_of(' ');
        rest.remove_prefix(start == std::string_view::npos ? rest.size() : start);
    };
    auto nextWord = [&rest] {
        const size_t end = rest.find(' ');
        const std::string_view word = rest.substr(0, end);
        rest.remove_prefix(end == std::string_view::npos ? rest.size() : end);
        return word;
    };
    skipSpaces();
    const std::string_view command = nextWord();
    std::vector<std::string> words;
    for (skipSpaces(); !rest.empty(); skipSpaces())
        words.emplace_back(nextWord());

    bool found = false;
    int expected = -1;  // the count a wrong number of words should have been
    {
        SLockHold hold(listLock_);
        for (const auto& info : commands_) {
            if (!info->Match(command))
                continue;
            found = true;
            if (static_cast<int>(words.size()) != info->count_) {
                expected = info->count_;
            } else if (info->immediate_ != 0) {
                // Run under the list lock on purpose: RemoveCommands, which an object calls
                // as it goes, must not return while one of its commands still runs here.
                info->bind_->Call(words);
            } else {
                // Posted under the list lock, so a RemoveCommands cannot come between the
                // look-up and the post and leave a queued call to a deleted binder.
                Queue()->AddCommandMsg(info->bind_.get(), words);
            }
            break;
        }
    }
    if (!found) {
        Printf("无效命令");
    } else if (expected >= 0) {
        Printf("参数个数错误,应输入%d个参数", expected);
    }
}

void KongZhiTai::RunTypedLine(std::string& line) {
    if (!line.empty() && line.back() == '\r')
        line.pop_back();
    if (!line.empty()) {
        Execute(LowerCase(writer_.FromTerminal(line)).c_str());
    }
    line.clear();
    writer_.DrawPrompt();
}

void KongZhiTai::Run() {
    std::string line;
    char chunk[4096];
    writer_.DrawPrompt();
    while (IsRun()) {
        pollfd fds[2] = {{inputFd_, POLLIN, 0}, {wakeFd_, POLLIN, 0}};
        if (poll(fds, 2, -1) < 0) {
            if (errno == EINTR)
                continue;
            break;
        }
        if (fds[1].revents != 0)
            break;  // StopThread
        if (fds[0].revents == 0)
            continue;
        if ((fds[0].revents & POLLNVAL) != 0)
            break;  // no input at all
        const ssize_t n = read(inputFd_, chunk, sizeof chunk);
        if (n < 0) {
            if (errno == EINTR || errno == EAGAIN)
                continue;
            break;
        }
        if (n == 0) {
            // End of input: the last unfinished line still runs, then reading stops for
            // good (an empty standard input must not keep the thread spinning).
            if (!line.empty())
                RunTypedLine(line);
            break;
        }
        for (ssize_t i = 0; i < n; ++i) {
            if (chunk[i] == '\n') {
                RunTypedLine(line);
            } else if (line.size() < kMaxLine) {
                line += chunk[i];
            }
        }
    }
}

void KongZhiTai::StopThread() {
    if (IsRun()) {
        ClearRun();
        const uint64_t one = 1;
        [[maybe_unused]] const ssize_t ignored = write(wakeFd_, &one, sizeof one);
    }
    Thread::StopThread();
    // Leave the wake counter empty so a restarted console reads again.
    uint64_t drained = 0;
    [[maybe_unused]] const ssize_t ignored = read(wakeFd_, &drained, sizeof drained);
}

void KongZhiTai::OnHelp(std::vector<std::string>& /*words*/) {
    static const char kRule[] = "-----------------------------------------";
    // Formatted under the list lock, printed after it.
    std::vector<std::string> lines;
    {
        SLockHold hold(listLock_);
        for (const auto& info : commands_) {
            std::string label = info->name_;
            if (!info->alias_.empty())
                label += "[" + info->alias_ + "]";
            // Widths count bytes: a GBK character takes two columns and two bytes.
            lines.emplace_back(FormatText("%-15s%-45s需%d个参数", label.c_str(),
                                          info->description_.c_str(), info->count_));
        }
    }
    Printf("%s", kRule);
    for (const std::string& line : lines)
        Print(line.c_str());
    Printf("%s", kRule);
}

void KongZhiTai::OnCls(std::vector<std::string>& /*words*/) {
    writer_.ClearScreen();
}

void KongZhiTai::OnSetTitle(std::vector<std::string>& words) {
    if (!words.empty())
        SetTitle(words[0].c_str());
}

void KongZhiTai::OnPacker(std::vector<std::string>& /*words*/) {
    MsgSys* queue = Queue();
    Printf("当前未处理网络包数量=%d", static_cast<int>(queue->GetSize()));
    Printf("总共处理网络包数量=%lld", static_cast<long long>(queue->GetTotal()));
}

}  // namespace Talvik
