#pragma once
// Files and folders: paths, whole-file reading and writing, folder creation and deletion,
// and folder listings. Static functions without state; any thread. Null arguments raise
// PrintSys::SASSERT; failures of the file system itself give a neutral result.
// Listings are sorted by name byte-wise at every level, so load order is the same on every
// machine; symbolic links to folders are neither listed nor followed.

#include <cstdint>
#include <string>
#include <vector>

namespace Talvik {

class FileSys {
  public:
    // The working directory, "/" between its parts; empty when it cannot be read.
    static std::string GetCurrentPath();
    // The running program's file name without folder (and without a ".exe").
    static std::string GetExeName();

    // Size in bytes of a regular file; 0 when it cannot be opened.
    static uint64_t GetFileSize(const char* file);
    // Reads the whole file into buffer (no terminator added) and returns the number of
    // bytes actually read; 0 when it cannot be opened or is empty. Asserts when the file
    // is larger than size.
    static uint64_t ReadFile(const char* file, char* buffer, uint64_t size);
    // Writes size bytes as the whole new content of file; false when the file cannot be
    // opened, or a write or the close fails.
    static bool Create(const char* file, const char* buffer, uint64_t size);
    // Creates the folder and every missing parent; failures are ignored.
    static void CreateFolder(const char* path);
    // Deletes a file or a whole folder tree (a link, not its target): 0 on success, else
    // the errno value.
    static int Delete(const char* path);

    // Every regular file below folder at any depth whose name ends with suffix (every file
    // when suffix is null): first the files directly in folder, then each sub-folder's.
    static std::vector<std::string> GetAllFile(const char* folder, const char* suffix);
    // Every folder below folder: the direct sub-folders, then each one's descendants.
    static std::vector<std::string> GetAllFolder(const char* folder);
    // The folders directly in folder.
    static std::vector<std::string> GetFirstFolder(const char* folder);
};

}  // namespace Talvik
