#pragma once
// All diagnostic output: each message goes to the log file, then to the console.
// SASSERT is the system's assertion for programming errors and broken invariants:
// it logs and prints the text, prints "SASSERT中断" and throws the int 0.
// Any thread; each thread formats into its own buffer.

#include "framework/foundation/data.h"
#include "framework/foundation/singleton.h"

namespace Talvik {

class PrintSys {
  public:
    PrintSys() = default;
    PrintSys(const PrintSys&) = delete;
    PrintSys& operator=(const PrintSys&) = delete;

    // Log file, then console.
    void Print(const char* format, ...) __attribute__((format(printf, 2, 3)));
    // Log file only.
    void PrintLog(const char* format, ...) __attribute__((format(printf, 2, 3)));
    // As Print, then to the debugger output (standard error here).
    void PrintDebug(const char* format, ...) __attribute__((format(printf, 2, 3)));
    [[noreturn]] void SASSERT(const char* format, ...) __attribute__((format(printf, 2, 3)));
    // The display form of a value, taken verbatim (not as a format).
    void Print(const Data& value);
};

// The process's printer, SSingleton<PrintSys>.
inline PrintSys* Printer() {
    return SSingleton<PrintSys>::Instance();
}

}  // namespace Talvik
