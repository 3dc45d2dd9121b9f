#include "framework/foundation/console_writer.h"

#include <langinfo.h>
#include <locale.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "framework/foundation/code_page.h"

namespace Talvik {

namespace {

// The operator's code set, read from the environment without touching the
// process-wide locale (which would change how numbers are formatted).
bool TerminalWantsUtf8() {
    locale_t loc = newlocale(LC_CTYPE_MASK, "", static_cast<locale_t>(0));
    if (loc == static_cast<locale_t>(0))
        return true;
    const std::string codeset = nl_langinfo_l(CODESET, loc);
    freelocale(loc);
    return !(codeset == "GBK" || codeset == "GB2312" || codeset == "GB18030" || codeset == "CP936");
}

constexpr std::string_view kCyan = "\x1b[0;36m";
constexpr std::string_view kBrightWhite = "\x1b[0;97m";
constexpr std::string_view kToLineStart = "\r\x1b[2K";

}  // namespace

ConsoleWriter::ConsoleWriter(int fd)
    : fd_(fd), terminal_(isatty(fd) == 1), utf8_(TerminalWantsUtf8()) {}

std::string ConsoleWriter::ToTerminal(std::string_view gbk) const {
    if (!utf8_)
        return std::string(gbk);
    return AnsiToUtf8(std::string(gbk).c_str());
}

std::string ConsoleWriter::FromTerminal(std::string_view typed) const {
    if (!utf8_)
        return std::string(typed);
    return Utf8ToAnsi(std::string(typed).c_str());
}

std::string ConsoleWriter::Prompt() const {
    std::string p;
    p += kCyan;
    p += '>';
    p += kBrightWhite;
    return p;
}

void ConsoleWriter::WriteAll(std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd_, bytes.data(), bytes.size());
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return;  // a closed console loses output, nothing more
        }
        bytes.remove_prefix(static_cast<size_t>(n));
    }
}

void ConsoleWriter::Print(const char* text) {
    if (text == nullptr)
        return;
    std::string line;
    SLockHold hold(lock_);
    if (sink_) {
        // Called under the lock on purpose: the lock is what keeps printed lines whole and
        // in order, and SetSinkForTest(nullptr) returns only once no call of the old sink
        // is running.
        sink_(text);
        return;
    }
    if (terminal_) {
        line += kToLineStart;
        line += ToTerminal(text);
        line += "\r\n";
        line += Prompt();
    } else {
        line += ToTerminal(text);
        line += '\n';
    }
    WriteAll(line);
}

void ConsoleWriter::SetTitle(const char* title) {
    if (title == nullptr)
        return;
    std::string clean;
    for (const char* p = title; *p != '\0' && clean.size() < kMaxTitle; ++p) {
        // Control bytes would end the escape sequence early.
        if (static_cast<unsigned char>(*p) >= 0x20 && *p != 0x7f)
            clean += *p;
    }
    SLockHold hold(lock_);
    if (!sink_ && terminal_) {
        WriteAll("\x1b]0;" + ToTerminal(clean) + "\x07");
    }
}

void ConsoleWriter::ClearScreen() {
    SLockHold hold(lock_);
    if (!sink_ && terminal_) {
        WriteAll("\x1b[2J\x1b[H" + Prompt());
    }
}

void ConsoleWriter::DrawPrompt() {
    SLockHold hold(lock_);
    if (!sink_ && terminal_) {
        WriteAll(std::string(kToLineStart) + Prompt());
    }
}

void ConsoleWriter::SetSinkForTest(Sink sink) {
    SLockHold hold(lock_);
    sink_ = std::move(sink);
}

}  // namespace Talvik
