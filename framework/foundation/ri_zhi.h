#pragma once
// The log file: every run appends to "<name>.txt", each line stamped with the local
// date and time. Any thread; lock_ guards the file and the sink and keeps lines whole.

#include <atomic>
#include <functional>
#include <string>
#include <string_view>

#include "framework/foundation/slock.h"

namespace Talvik {

class RiZhi {
  public:
    // Receives each whole stamped line, beside the file.
    using Sink = std::function<void(std::string_view line)>;

    RiZhi() = default;
    ~RiZhi();
    RiZhi(const RiZhi&) = delete;
    RiZhi& operator=(const RiZhi&) = delete;

    // Opens name + ".txt" for appending and writes the run's banner line. Does nothing
    // when already open, when the name is null or longer than 95 characters, and stays
    // closed when the file cannot be opened.
    void Open(const char* name);
    // Appends one stamped line; nothing when the text is null or the file is not open.
    void Write(const char* text);
    // Replaces the content of an existing file with one stamped, formatted line.
    void WriteFile(const char* path, const char* format, ...) __attribute__((format(printf, 3, 4)));

    bool IsOpen() const { return open_ != 0; }

    // The stamp "\t\t--Y-M-D h:m:s\r\n" for the current local time.
    static std::string Suffix();

    void SetSinkForTest(Sink sink);

  private:
    std::atomic<int> open_{0};  // written under lock_; IsOpen reads it without
    int fd_ = -1;               // guarded by lock_
    SLock lock_;
    Sink sink_;  // guarded by lock_
};

}  // namespace Talvik
