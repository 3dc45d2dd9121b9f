#include "framework/platform/durable_append.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>

namespace Talvik::platform {

namespace {

// Large enough that a backlog of many megabytes takes few system calls.
constexpr size_t kWritePiece = 64 * 1024;

// The folder that holds the file's name: what must be synced for a new name to last.
std::string FolderOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos) {
        return ".";
    }
    return slash == 0 ? "/" : path.substr(0, slash);
}

// True when the folder's entries are as durable as this file system makes them. Some
// cannot sync a folder at all (a network mount's fsync answers EINVAL, a descriptor of
// the wrong kind EBADF), and a folder one may write into but not read (EACCES) cannot be
// opened to sync: there the name is already as safe as it can be made, as storage
// engines hold too. Any other failure (EIO) says the name may not be on disk.
bool SyncFolder(FileCalls& calls, const std::string& folder) {
    UniqueFd fd(calls.Open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0));
    if (!fd.Valid()) {
        return errno == EACCES;
    }
    return calls.Fsync(fd.Get()) == 0 || errno == EINVAL || errno == EBADF;
}

}  // namespace

DurableAppend::~DurableAppend() {
    if (fd_.Valid()) {
        Undo();
    }
}

bool DurableAppend::Open(const std::string& path) {
    if (fd_.Valid()) {
        Undo();
    }
    path_ = path;
    failed_ = false;
    held_.clear();
    sizeBefore_ = -1;
    reached_ = false;
    // Made here, or there before: only a file made here is removed on failure.
    created_ = true;
    fd_.Reset(calls_.Open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_EXCL | O_CLOEXEC, 0644));
    if (!fd_.Valid() && errno == EEXIST) {
        created_ = false;
        fd_.Reset(calls_.Open(path.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC, 0));
    }
    if (!fd_.Valid()) {
        return false;
    }
    struct stat status {};
    if (calls_.Fstat(fd_.Get(), &status) != 0) {
        // With no size to go back to, an earlier file is only closed.
        Undo();
        return false;
    }
    sizeBefore_ = status.st_size;
    return true;
}

bool DurableAppend::Write(std::string_view bytes) {
    if (!fd_.Valid() || failed_) {
        return false;
    }
    held_.append(bytes);
    return held_.size() < kWritePiece || WriteOut();
}

bool DurableAppend::WriteOut() {
    std::string_view rest = held_;
    while (!rest.empty()) {
        const ssize_t n = calls_.Write(fd_.Get(), rest.data(), rest.size());
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            // A full disk or a size limit: what went before is cut back by Undo.
            failed_ = true;
            return false;
        }
        reached_ = true;
        rest.remove_prefix(static_cast<size_t>(n));
    }
    held_.clear();
    return true;
}

DurableAppend::Outcome DurableAppend::Commit() {
    if (!fd_.Valid()) {
        return Outcome::kUndone;
    }
    if (failed_ || !WriteOut() || calls_.Fsync(fd_.Get()) != 0) {
        return Undo() ? Outcome::kUndone : Outcome::kNotCutBack;
    }
    // The file now holds the whole append on disk and is its only copy: whatever befalls
    // its name, the file stays.
    const bool named = !created_ || SyncFolder(calls_, FolderOf(path_));
    fd_.Reset();
    return named ? Outcome::kOnDisk : Outcome::kFolderNotSynced;
}

bool DurableAppend::Undo() {
    bool asItWas = !reached_;
    if (created_) {
        if (calls_.Unlink(path_.c_str()) == 0) {
            // Synced too, so a crash cannot bring the name back with what was written.
            SyncFolder(calls_, FolderOf(path_));
            asItWas = true;
        } else if (calls_.Ftruncate(fd_.Get(), 0) == 0) {
            // The folder refuses the removal: the name stays, with nothing partial under it.
            calls_.Fsync(fd_.Get());
            asItWas = true;
        }
    } else if (sizeBefore_ >= 0 && calls_.Ftruncate(fd_.Get(), sizeBefore_) == 0) {
        // The earlier content is whole again; the cut should last as well.
        calls_.Fsync(fd_.Get());
        asItWas = true;
    }
    fd_.Reset();
    held_.clear();
    return asItWas;
}

}  // namespace Talvik::platform
