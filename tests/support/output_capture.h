#pragma once
// Captures what the system prints to the console and writes to the log file while it
// lives, so tests can read both.

#include <string>
#include <vector>

#include "framework/foundation/slock.h"

namespace korvath_test {

class OutputCapture {
  public:
    OutputCapture();
    ~OutputCapture();
    OutputCapture(const OutputCapture&) = delete;
    OutputCapture& operator=(const OutputCapture&) = delete;

    std::vector<std::string> ConsoleLines();
    std::vector<std::string> LogLines();
    // All console text joined by '\n', for quick substring checks.
    std::string ConsoleText();

  private:
    Talvik::SLock lock_;
    std::vector<std::string> console_;
    std::vector<std::string> log_;
};

}  // namespace korvath_test
