#pragma once
// The only writer of the operator's screen: every printed line goes out whole under the
// console lock, and the prompt ">" is drawn again after it so it always stands last.
// Any thread; lock_ keeps each line whole and guards the sink. The process has one,
// SSingleton<ConsoleWriter>: printing reaches the screen through it without the console
// thread, so a program that never starts the console (the exporters) still prints.
//
// On a terminal, colours, clearing and the title are escape sequences (nothing runs a
// shell); when standard output is not a terminal the output is plain lines. Text inside
// the server is GBK; it is written as UTF-8 unless the locale's code set is GBK itself.

#include <functional>
#include <string>
#include <string_view>

#include "framework/foundation/slock.h"

namespace Talvik {

class ConsoleWriter {
  public:
    // Receives each printed text, unchanged and without decoration, instead of the screen.
    using Sink = std::function<void(std::string_view text)>;

    explicit ConsoleWriter(int fd = 1);
    ConsoleWriter(const ConsoleWriter&) = delete;
    ConsoleWriter& operator=(const ConsoleWriter&) = delete;

    // One line: the text as it stands (not a format), then the prompt. Null prints nothing.
    void Print(const char* text);
    void SetTitle(const char* title);
    void ClearScreen();
    // Draws the prompt at the start of the current line (on a terminal only).
    void DrawPrompt();

    // The longest title written; longer ones are cut.
    static constexpr size_t kMaxTitle = 1017;

    void SetSinkForTest(Sink sink);

    // Text shown to the operator in the terminal's code set.
    std::string ToTerminal(std::string_view gbk) const;
    // Text typed by the operator, in GBK.
    std::string FromTerminal(std::string_view typed) const;

  private:
    // Requires: lock_ held.
    void WriteAll(std::string_view bytes);
    std::string Prompt() const;

    SLock lock_;
    const int fd_;  // written to only under lock_
    const bool terminal_;
    const bool utf8_;
    Sink sink_;  // guarded by lock_
};

}  // namespace Talvik
