/*
 * Puts SFile's interface in front of Talvik::FileSys. Each function first checks its arguments
 * with SASSERT, using its own texts, and then calls the foundation. 64-bit sizes are narrowed to
 * unsigned int on the way back.
 */
#include "game/config/s_file.h"

#include <cstdint>
#include <limits>

#include "framework/foundation/file_sys.h"
#include "framework/foundation/print_sys.h"
#include "framework/foundation/singleton.h"

// The file system work itself is the foundation's; these functions keep the export
// tools' own interface: 32-bit sizes and their own assertion texts, checked first.

namespace {

// Clamps rather than wraps. A size of 5368709120 bytes gives 4294967295, not the low 32 bits
// (1073741824), which would look like a smaller valid file.
unsigned int ToSize(uint64_t size) {
    constexpr uint64_t kMax = std::numeric_limits<unsigned int>::max();
    return static_cast<unsigned int>(size > kMax ? kMax : size);
}

}  // namespace

std::string SFile::GetCurrentPath() {
    std::string path = Talvik::FileSys::GetCurrentPath();
    // A path longer than kMaxPath (499) gives "" rather than a truncated path.
    return path.size() > kMaxPath ? std::string() : path;
}

unsigned int SFile::GetFileSize(const char* pFile) {
    if (pFile == nullptr)
        Talvik::Printer()->SASSERT("SFile::GetFileSize 参数错误:pFile==NULL");
    return ToSize(Talvik::FileSys::GetFileSize(pFile));
}

unsigned int SFile::ReadFile(const char* pFile, char* pBuffer, unsigned int nSize) {
    if (pFile == nullptr)
        Talvik::Printer()->SASSERT("SFile::ReadFile 参数错误:pFile==NULL");
    if (pBuffer == nullptr)
        Talvik::Printer()->SASSERT("SFile::ReadFile 参数错误:pBuffer==NULL");
    if (nSize == 0)
        Talvik::Printer()->SASSERT("SFile::ReadFile 参数错误:nSize==NULL");
    // The size is read before the data, so nSize is checked against the whole file and not against
    // what a read happens to return.
    const uint64_t fileSize = Talvik::FileSys::GetFileSize(pFile);
    // An empty or unopenable file returns 0 here, before the size check, so it never raises the
    // assertion.
    if (fileSize == 0)
        return 0;
    if (fileSize > nSize)
        Talvik::Printer()->SASSERT("SFile::ReadFile 错误:nFileSize>nSize");
    // Reads at most nSize bytes, and ToSize clamps the count it returns.
    return ToSize(Talvik::FileSys::ReadFile(pFile, pBuffer, nSize));
}

void SFile::Create(const char* pFile, const char* pBuffer, unsigned int nSize) {
    if (pFile == nullptr)
        Talvik::Printer()->SASSERT("SFile::Create 参数错误:pFile==NULL");
    if (nSize > 0 && pBuffer == nullptr)
        Talvik::Printer()->SASSERT("SFile::Create 参数错误:(nSize>0)&&(pBuffer==NULL)");
    // Repeats Write's checks so that an assertion names Create; Write's result is dropped.
    Write(pFile, pBuffer, nSize);
}

bool SFile::Write(const char* pFile, const char* pBuffer, unsigned int nSize) {
    if (pFile == nullptr)
        Talvik::Printer()->SASSERT("SFile::Write 参数错误:pFile==NULL");
    if (nSize > 0 && pBuffer == nullptr)
        Talvik::Printer()->SASSERT("SFile::Write 参数错误:(nSize>0)&&(pBuffer==NULL)");
    // A null buffer writes 0 bytes whatever nSize says, so Write(file, nullptr, 0) leaves an empty
    // file.
    return Talvik::FileSys::Create(pFile, pBuffer, pBuffer == nullptr ? 0 : nSize);
}

void SFile::CreateFolder(const char* pFile) {
    if (pFile == nullptr)
        Talvik::Printer()->SASSERT("SFile::CreateFolder 参数错误:pFile==NULL");
    // Whatever the foundation does on failure is not reported back to the caller.
    Talvik::FileSys::CreateFolder(pFile);
}

int SFile::Delete(const char* pFile) {
    if (pFile == nullptr)
        Talvik::Printer()->SASSERT("SFile::Delete 参数错误:pFile==NULL");
    // The foundation's result is passed through unchanged as the return value.
    return Talvik::FileSys::Delete(pFile);
}

std::vector<std::string> SFile::GetAllFile(const char* pFile, const char* suffix) {
    if (pFile == nullptr)
        Talvik::Printer()->SASSERT("SFile::GetAllFile 参数错误:pFile==NULL");
    // Only pFile is asserted; suffix goes on as given, and null means every file.
    return Talvik::FileSys::GetAllFile(pFile, suffix);
}

std::vector<std::string> SFile::GetAllFolder(const char* pFile) {
    if (pFile == nullptr)
        Talvik::Printer()->SASSERT("SFile::GetAllFolder 参数错误:pFile==NULL");
    return Talvik::FileSys::GetAllFolder(pFile);
}

std::vector<std::string> SFile::GetFirstFolder(const char* pFile) {
    if (pFile == nullptr)
        Talvik::Printer()->SASSERT("SFile::GetFirstFolder 参数错误:pFile==NULL");
    return Talvik::FileSys::GetFirstFolder(pFile);
}
