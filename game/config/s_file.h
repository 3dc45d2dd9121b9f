#pragma once
// The export tools' file and folder functions: whole-file reading and writing, folder
// creation and deletion, and folder listings. Static functions without state; main
// thread (the tools run before any other thread exists). Null arguments raise
// PrintSys::SASSERT; failures of the file system give a neutral result. Listings are
// sorted by name byte-wise at every level; links to folders are neither listed nor
// followed.

#include <string>
#include <vector>

class SFile {
  public:
    // The working directory, "/" between its parts; "" when it is longer than 499
    // characters or cannot be read.
    static std::string GetCurrentPath();
    // Size in bytes of a regular file; 0 when it cannot be opened.
    static unsigned int GetFileSize(const char* pFile);
    // Reads the whole file into pBuffer (no terminator added) and returns its size; 0 when
    // it cannot be opened or is empty. A file larger than nSize raises the assertion.
    static unsigned int ReadFile(const char* pFile, char* pBuffer, unsigned int nSize);
    // Creates or empties the file and writes nSize bytes of pBuffer; a file that cannot
    // be written is passed over without a word.
    static void Create(const char* pFile, const char* pBuffer, unsigned int nSize);
    // As Create, and tells whether every byte reached the file.
    static bool Write(const char* pFile, const char* pBuffer, unsigned int nSize);
    // Makes each folder along the path, then the whole path; failures are ignored.
    static void CreateFolder(const char* pFile);
    // Deletes a file or a whole folder tree; a link is removed, never followed. 0 on
    // success, else the system's error number.
    static int Delete(const char* pFile);

    // Every file below pFile whose name ends with suffix byte for byte (every file when
    // suffix is null), as folder + "/" + name: the folder's own files first, then each
    // sub-folder's, depth first.
    static std::vector<std::string> GetAllFile(const char* pFile, const char* suffix);
    // Every folder below pFile: the direct sub-folders, then each one's own list in turn.
    static std::vector<std::string> GetAllFolder(const char* pFile);
    // The folders directly in pFile.
    static std::vector<std::string> GetFirstFolder(const char* pFile);

    // The longest working directory GetCurrentPath gives.
    static constexpr size_t kMaxPath = 499;
};
