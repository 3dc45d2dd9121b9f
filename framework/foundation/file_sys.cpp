#include "framework/foundation/file_sys.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <filesystem>
#include <system_error>

#include "framework/foundation/print_sys.h"
#include "framework/foundation/singleton.h"

namespace Talvik {

namespace fs = std::filesystem;

namespace {

// Owns one open file descriptor.
class FileDescriptor {
  public:
    explicit FileDescriptor(int fd) : fd_(fd) {}
    ~FileDescriptor() { Close(); }
    FileDescriptor(FileDescriptor&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;

    int Get() const { return fd_; }
    bool IsOpen() const { return fd_ >= 0; }
    // False when the close reports an error (on some file systems a failed write shows
    // only here).
    bool Close() {
        if (fd_ < 0)
            return true;
        const int result = ::close(fd_);
        fd_ = -1;
        return result == 0;
    }

  private:
    int fd_;
};

// Opens a regular file for reading and reports its size; a missing file, a folder or a
// pipe (which would block the reader) gives a closed descriptor.
FileDescriptor OpenRegularForReading(const char* file, uint64_t* size) {
    FileDescriptor fd(::open(file, O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    struct stat info {};
    if (fd.IsOpen() && (::fstat(fd.Get(), &info) != 0 || !S_ISREG(info.st_mode))) {
        fd.Close();
    }
    *size = fd.IsOpen() ? static_cast<uint64_t>(info.st_size) : 0;
    return fd;
}

// One level of a folder, names sorted byte-wise. A link to a file counts as the file; a
// link to a folder is skipped, so a listing never leaves its tree or loops.
struct FolderEntries {
    std::vector<std::string> files;
    std::vector<std::string> folders;
};

FolderEntries ReadFolder(const char* folder) {
    FolderEntries entries;
    std::error_code ec;
    fs::directory_iterator it(folder, ec);
    for (; !ec && it != fs::directory_iterator(); it.increment(ec)) {
        const fs::file_status own = it->symlink_status(ec);
        if (ec)
            break;
        std::string name = it->path().filename().string();
        if (fs::is_directory(own)) {
            entries.folders.push_back(std::move(name));
        } else if (fs::is_regular_file(own) ||
                   (fs::is_symlink(own) && fs::is_regular_file(it->status(ec)))) {
            entries.files.push_back(std::move(name));
        }
        ec.clear();
    }
    std::sort(entries.files.begin(), entries.files.end());
    std::sort(entries.folders.begin(), entries.folders.end());
    return entries;
}

bool EndsWith(const std::string& name, const char* suffix) {
    const std::string_view tail(suffix);
    return name.size() >= tail.size() &&
           name.compare(name.size() - tail.size(), tail.size(), tail) == 0;
}

void CollectFiles(const std::string& folder, const char* suffix, std::vector<std::string>* result) {
    const FolderEntries entries = ReadFolder(folder.c_str());
    for (const std::string& name : entries.files) {
        if (suffix == nullptr || EndsWith(name, suffix))
            result->push_back(folder + "/" + name);
    }
    for (const std::string& name : entries.folders) {
        CollectFiles(folder + "/" + name, suffix, result);
    }
}

void CollectFolders(const std::string& folder, std::vector<std::string>* result) {
    const size_t first = result->size();
    for (const std::string& name : ReadFolder(folder.c_str()).folders) {
        result->push_back(folder + "/" + name);
    }
    const size_t last = result->size();
    for (size_t i = first; i < last; ++i) {
        // Copied: the recursion appends to the vector and may move its elements.
        const std::string child = (*result)[i];
        CollectFolders(child, result);
    }
}

}  // namespace

std::string FileSys::GetCurrentPath() {
    // Linux already writes "/" between the parts; a backslash here is part of a name.
    std::error_code ec;
    const fs::path path = fs::current_path(ec);
    return ec ? std::string() : path.string();
}

std::string FileSys::GetExeName() {
    std::error_code ec;
    std::string path = fs::read_symlink("/proc/self/exe", ec).string();
    if (ec) {
        path = program_invocation_name;
    }
    // The kernel marks a program whose file was replaced while it runs.
    const std::string_view deleted = " (deleted)";
    if (EndsWith(path, deleted.data()))
        path.resize(path.size() - deleted.size());

    const size_t slash = path.rfind('/');
    std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    const size_t exe = name.find(".exe");
    if (exe != std::string::npos)
        name.resize(exe);
    return name;
}

uint64_t FileSys::GetFileSize(const char* file) {
    if (file == nullptr)
        Printer()->SASSERT("FileSys::GetFileSize 参数错误:pFile==NULL");
    uint64_t size = 0;
    OpenRegularForReading(file, &size);
    return size;
}

uint64_t FileSys::ReadFile(const char* file, char* buffer, uint64_t size) {
    if (file == nullptr)
        Printer()->SASSERT("FileSys::ReadFile 参数错误:pFile==NULL");
    if (buffer == nullptr)
        Printer()->SASSERT("FileSys::ReadFile 参数错误:pBuffer==NULL");
    if (size == 0)
        Printer()->SASSERT("FileSys::ReadFile 参数错误:nSize==NULL");

    uint64_t fileSize = 0;
    FileDescriptor fd = OpenRegularForReading(file, &fileSize);
    if (!fd.IsOpen() || fileSize == 0)
        return 0;
    if (fileSize > size)
        Printer()->SASSERT("FileSys::ReadFile 错误:nFileSize>nSize");

    // The file may shrink while it is read: the count says how much arrived.
    uint64_t done = 0;
    while (done < fileSize) {
        const size_t chunk = static_cast<size_t>(std::min<uint64_t>(fileSize - done, SSIZE_MAX));
        const ssize_t n = ::read(fd.Get(), buffer + done, chunk);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        done += static_cast<uint64_t>(n);
    }
    return done;
}

bool FileSys::Create(const char* file, const char* buffer, uint64_t size) {
    if (file == nullptr)
        Printer()->SASSERT("FileSys::Create 参数错误:pFile==NULL");
    if (size > 0 && buffer == nullptr) {
        Printer()->SASSERT("FileSys::Create 参数错误:(nSize>0)&&(pBuffer==NULL)");
    }
    FileDescriptor fd(::open(file, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666));
    if (!fd.IsOpen())
        return false;

    uint64_t done = 0;
    while (buffer != nullptr && done < size) {
        const size_t chunk = static_cast<size_t>(std::min<uint64_t>(size - done, SSIZE_MAX));
        const ssize_t n = ::write(fd.Get(), buffer + done, chunk);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        done += static_cast<uint64_t>(n);
    }
    const bool closed = fd.Close();
    return closed && done == size;
}

void FileSys::CreateFolder(const char* path) {
    if (path == nullptr)
        Printer()->SASSERT("FileSys::CreateFolder 参数错误:pFile==NULL");
    const std::string whole(path);
    std::error_code ec;
    // Each level in turn; one that exists already, an empty prefix ("/a") or a level that
    // cannot be made is passed over, as the folders beyond it will fail too.
    for (size_t slash = whole.find('/'); slash != std::string::npos;
         slash = whole.find('/', slash + 1)) {
        if (slash > 0)
            fs::create_directory(whole.substr(0, slash), ec);
    }
    if (!whole.empty())
        fs::create_directory(whole, ec);
}

int FileSys::Delete(const char* path) {
    if (path == nullptr)
        Printer()->SASSERT("FileSys::Delete 参数错误:pFile==NULL");
    std::error_code ec;
    const fs::file_status status = fs::symlink_status(path, ec);
    if (status.type() == fs::file_type::not_found)
        return ENOENT;
    if (ec)
        return ec.value();
    // remove_all deletes a link itself, never what it points to.
    fs::remove_all(path, ec);
    return ec ? ec.value() : 0;
}

std::vector<std::string> FileSys::GetAllFile(const char* folder, const char* suffix) {
    if (folder == nullptr)
        Printer()->SASSERT("FileSys::GetAllFile 参数错误:pFile==NULL");
    std::vector<std::string> result;
    CollectFiles(folder, suffix, &result);
    return result;
}

std::vector<std::string> FileSys::GetAllFolder(const char* folder) {
    if (folder == nullptr)
        Printer()->SASSERT("FileSys::GetAllFolder 参数错误:pFile==NULL");
    std::vector<std::string> result;
    CollectFolders(folder, &result);
    return result;
}

std::vector<std::string> FileSys::GetFirstFolder(const char* folder) {
    if (folder == nullptr)
        Printer()->SASSERT("FileSys::GetFirstFolder 参数错误:pFile==NULL");
    std::vector<std::string> result;
    for (const std::string& name : ReadFolder(folder).folders) {
        result.push_back(std::string(folder) + "/" + name);
    }
    return result;
}

}  // namespace Talvik
