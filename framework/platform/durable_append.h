#pragma once
// Appends to a file whose content exists nowhere else, so that what one append adds is
// either all on disk or not in the file at all. Open notes the file's size (or that the
// file is new); Commit writes out what is buffered and syncs the file, and for a new file
// its folder too, so the name survives a power cut as well. A failed write or sync, or an
// append never committed, cuts the file back to the size it had (a new file is removed):
// nothing partial stays under its name. One thread at a time, like any value.

#include <sys/types.h>

#include <string>
#include <string_view>

#include "framework/platform/unique_fd.h"

namespace Talvik::platform {

class DurableAppend {
  public:
    DurableAppend() = default;
    // Rolls back an append that was opened and never committed.
    ~DurableAppend();
    DurableAppend(const DurableAppend&) = delete;
    DurableAppend& operator=(const DurableAppend&) = delete;

    // Opens the file to append, creating it when it does not exist; false when it can be
    // neither opened nor created.
    bool Open(const std::string& path);
    // Adds the bytes; they are written out in large pieces. False once any write failed
    // (later bytes are not written).
    bool Write(std::string_view bytes);
    // Writes out what is held and syncs it to disk. False on any failure, after which the
    // file is as it was before Open.
    bool Commit();

  private:
    // Writes the held bytes to the file; false (and failed_) when the system refuses.
    bool WriteOut();
    // Cuts the file back to its size at Open, or removes a file Open created.
    void Undo();

    std::string path_;
    UniqueFd fd_;
    off_t sizeBefore_ = 0;
    bool created_ = false;
    bool failed_ = false;
    std::string held_;
};

}  // namespace Talvik::platform
