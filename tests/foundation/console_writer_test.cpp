/*
 * Checks the console writer against a pipe and a pseudo-terminal. Each test writes through a
 * writer made in an inner scope, so the writer is destroyed before Drain reads what reached the
 * other end. Without a terminal, plain lines come out. On a terminal, every printed line is
 * followed by the prompt. Under a UTF-8 locale, GBK text is shown as UTF-8.
 */
#include "framework/foundation/console_writer.h"

#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <string>

namespace {

using Talvik::ConsoleWriter;

// Reads everything written so far to the other end of a pipe or terminal.
std::string Drain(int fd) {
    std::string out;
    char buffer[4096];
    pollfd p{fd, POLLIN, 0};
    // Waits up to 100 ms for each further chunk and stops when poll times out, reports no readable
    // data, or read returns end or an error, so a writer that has gone quiet ends the loop instead
    // of blocking it.
    while (::poll(&p, 1, 100) == 1 && (p.revents & POLLIN) != 0) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n <= 0)
            break;
        out.append(buffer, static_cast<size_t>(n));
    }
    return out;
}

TEST(ConsoleWriterTest, PlainOutputWhenNotATerminal) {
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    {
        ConsoleWriter writer(fds[1]);
        writer.Print("100% done");
        // A null text writes nothing, so the drained output holds only the first line.
        writer.Print(nullptr);
        writer.SetTitle("Korvath");  // no terminal: no escape sequence
        writer.ClearScreen();
    }
    EXPECT_EQ(Drain(fds[0]), "100% done\n");
    ::close(fds[0]);
    ::close(fds[1]);
}

TEST(ConsoleWriterTest, OnATerminalThePromptStaysLast) {
    const int master = ::posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_GE(master, 0);
    ASSERT_EQ(::grantpt(master), 0);
    ASSERT_EQ(::unlockpt(master), 0);
    const int slave = ::open(::ptsname(master), O_RDWR | O_NOCTTY);
    ASSERT_GE(slave, 0);
    termios raw{};
    ASSERT_EQ(::tcgetattr(slave, &raw), 0);
    ::cfmakeraw(&raw);  // no line discipline: see the bytes as written
    ASSERT_EQ(::tcsetattr(slave, TCSANOW, &raw), 0);
    {
        ConsoleWriter writer(slave);
        writer.Print("first");
        writer.Print("second");
        writer.SetTitle("Kor\x1bvath");
    }
    // The prompt must come right after each printed line, not just once at the end, so it is
    // redrawn below every new line.
    const std::string screen = Drain(master);
    const std::string prompt = "\x1b[0;36m>\x1b[0;97m";
    EXPECT_NE(screen.find("\r\x1b[2Kfirst\r\n" + prompt), std::string::npos) << screen;
    EXPECT_NE(screen.find("\r\x1b[2Ksecond\r\n" + prompt), std::string::npos);
    // The escape byte inside the title is dropped so it cannot end the sequence early.
    EXPECT_NE(screen.find("\x1b]0;Korvath\x07"), std::string::npos);
    ::close(slave);
    ::close(master);
}

TEST(ConsoleWriterTest, GbkTextIsShownAsUtf8) {
    // The conversion depends on the locale, so LC_ALL is set before the writer is made and removed
    // at the end to keep it from leaking into other tests.
    setenv("LC_ALL", "C.UTF-8", 1);
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    {
        ConsoleWriter writer(fds[1]);
        writer.Print("\xCD\xEA\xB1\xCF");  // 完毕 in GBK
        // FromTerminal goes the other way, turning UTF-8 input back into the GBK bytes.
        EXPECT_EQ(writer.FromTerminal("\xE5\xAE\x8C\xE6\xAF\x95"), "\xCD\xEA\xB1\xCF");
    }
    EXPECT_EQ(Drain(fds[0]), "\xE5\xAE\x8C\xE6\xAF\x95\n");
    ::close(fds[0]);
    ::close(fds[1]);
    unsetenv("LC_ALL");
}

}  // namespace
