#pragma once
// Appends to a file whose content exists nowhere else, so that what one append adds is
// either all on disk or not in the file at all. Open notes the file's size (or that the
// file is new); Commit writes out what is buffered and syncs the file, and for a new file
// its folder too, so the name survives a power cut as well. A failed write or sync, or an
// append never committed, cuts the file back to the size it had (a new file is removed,
// or emptied when its name cannot be removed): nothing partial stays under its name,
// unless the disk refuses the cut-back as well, which Commit then says. A file once
// synced whole is never undone. One thread at a time, like any value.

#include <sys/types.h>

#include <string>
#include <string_view>

#include "framework/platform/file_calls.h"
#include "framework/platform/unique_fd.h"

namespace Talvik::platform {

class DurableAppend {
  public:
    // What Commit left on disk.
    enum class Outcome {
        // The whole append is synced, and so is the name of a file this append made.
        kOnDisk,
        // Nothing of the append is in the file: cut back, or the new file removed or empty.
        kUndone,
        // The whole append is synced, but the folder that holds the new file's name could
        // not be: the file is the only copy of its content, so it stays, yet a crash now
        // may lose its name.
        kFolderNotSynced,
        // A write or sync failed and the disk refused the cut-back too (and, for a new
        // file, its removal): the file may hold part or all of the append, possibly ending
        // inside what was being written, and none of it is known to be synced.
        kNotCutBack,
    };

    // The system calls go through `calls`: the real ones unless a test gives others.
    explicit DurableAppend(FileCalls& calls = FileCalls::Real()) : calls_(calls) {}
    // Rolls back an append that was opened and never committed.
    ~DurableAppend();
    DurableAppend(const DurableAppend&) = delete;
    DurableAppend& operator=(const DurableAppend&) = delete;

    // Opens the file to append, creating it when it does not exist; false when it can be
    // neither opened nor created, or its size cannot be read (a file that was there is
    // then left exactly as it was; one made here is removed).
    bool Open(const std::string& path);
    // Adds the bytes; they are written out in large pieces. False once any write failed
    // (later bytes are not written).
    bool Write(std::string_view bytes);
    // Writes out what is held and syncs it to disk; see Outcome.
    Outcome Commit();

  private:
    // Writes the held bytes to the file; false (and failed_) when the system refuses.
    bool WriteOut();
    // Cuts the file back to its size at Open, or removes (else empties) a file Open
    // created, and closes it. True when the file holds nothing of this append: cut back,
    // removed, emptied, or never reached by a byte of it.
    bool Undo();

    FileCalls& calls_;
    std::string path_;
    UniqueFd fd_;
    // -1 until measured: nothing is ever cut back to a size that was not read.
    off_t sizeBefore_ = -1;
    bool created_ = false;
    bool failed_ = false;
    // Whether the system took any byte of this append: if not, there is nothing to cut back.
    bool reached_ = false;
    std::string held_;
};

}  // namespace Talvik::platform
