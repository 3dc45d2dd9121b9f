/*
 * Each printer formats through FormatV into this thread's buffer. It then hands the text to the
 * RiZhi log singleton and, except for PrintLog, to the ConsoleWriter singleton. A null format or
 * failed formatting prints nothing.
 */
#include "framework/foundation/print_sys.h"

#include <unistd.h>

#include <cstdarg>
#include <string>

#include "framework/foundation/console_writer.h"
#include "framework/foundation/format.h"
#include "framework/foundation/ri_zhi.h"
#include "framework/foundation/singleton.h"

namespace Talvik {

namespace {

void ToLogAndConsole(const char* text) {
    SSingleton<RiZhi>::Instance()->Write(text);
    SSingleton<ConsoleWriter>::Instance()->Print(text);
}

}  // namespace

void PrintSys::Print(const char* format, ...) {
    va_list args;
    va_start(args, format);
    const char* text = FormatV(format, args);
    va_end(args);
    if (text == nullptr)
        return;
    ToLogAndConsole(text);
}

void PrintSys::PrintLog(const char* format, ...) {
    va_list args;
    va_start(args, format);
    const char* text = FormatV(format, args);
    va_end(args);
    if (text == nullptr)
        return;
    SSingleton<RiZhi>::Instance()->Write(text);
}

void PrintSys::PrintDebug(const char* format, ...) {
    va_list args;
    va_start(args, format);
    const char* text = FormatV(format, args);
    va_end(args);
    if (text == nullptr)
        return;
    ToLogAndConsole(text);
    // Standard error gets the text with its own CRLF ending; the write's result is not checked.
    const std::string line = std::string(text) + "\r\n";
    [[maybe_unused]] const ssize_t ignored = ::write(2, line.data(), line.size());
}

// Unlike the other printers, it still prints its marker and throws when formatting fails, so every
// call interrupts the caller.
void PrintSys::SASSERT(const char* format, ...) {
    va_list args;
    va_start(args, format);
    const char* text = FormatV(format, args);
    va_end(args);
    if (text != nullptr) {
        ToLogAndConsole(text);
    }
    SSingleton<ConsoleWriter>::Instance()->Print("SASSERT中断");
    throw 0;
}

}  // namespace Talvik
