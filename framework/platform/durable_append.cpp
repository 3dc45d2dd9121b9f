#include "framework/platform/durable_append.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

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

bool SyncFolder(const std::string& folder) {
    UniqueFd fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    return fd.Valid() && ::fsync(fd.Get()) == 0;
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
    // Made here, or there before: only a file made here is removed on failure.
    created_ = true;
    fd_.Reset(::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_EXCL | O_CLOEXEC, 0644));
    if (!fd_.Valid() && errno == EEXIST) {
        created_ = false;
        fd_.Reset(::open(path.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC));
    }
    if (!fd_.Valid()) {
        return false;
    }
    struct stat status {};
    if (::fstat(fd_.Get(), &status) != 0) {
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
        const ssize_t n = ::write(fd_.Get(), rest.data(), rest.size());
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            // A full disk or a size limit: what went before is cut back by Undo.
            failed_ = true;
            return false;
        }
        rest.remove_prefix(static_cast<size_t>(n));
    }
    held_.clear();
    return true;
}

bool DurableAppend::Commit() {
    if (!fd_.Valid()) {
        return false;
    }
    if (failed_ || !WriteOut() || ::fsync(fd_.Get()) != 0 ||
        (created_ && !SyncFolder(FolderOf(path_)))) {
        Undo();
        return false;
    }
    fd_.Reset();
    return true;
}

void DurableAppend::Undo() {
    if (created_) {
        // Synced too, so a crash cannot bring the name back with what was written.
        if (::unlink(path_.c_str()) == 0) {
            SyncFolder(FolderOf(path_));
        }
    } else if (::ftruncate(fd_.Get(), sizeBefore_) == 0) {
        // The earlier content is whole again; the cut should last as well.
        ::fsync(fd_.Get());
    }
    fd_.Reset();
    held_.clear();
}

}  // namespace Talvik::platform
