#pragma once
// Read access to the entries of a zip archive through libzip, for the workbook reader.
// One thread at a time; the archive is closed when the object goes.

#include <cstdint>
#include <memory>
#include <string>

struct zip;
struct zip_source;

namespace Talvik::platform {

class ZipArchive {
  public:
    enum class ReadResult { kOk, kMissing, kTooLarge, kFailed };

    // Null on failure, with the reason in *error.
    static std::unique_ptr<ZipArchive> OpenFile(const std::string& path, std::string* error);
    // The bytes must outlive the archive; they are not copied.
    static std::unique_ptr<ZipArchive> OpenMemory(const void* data, size_t size,
                                                  std::string* error);

    ~ZipArchive();
    ZipArchive(const ZipArchive&) = delete;
    ZipArchive& operator=(const ZipArchive&) = delete;

    // Inflates the entry `name` (case-insensitive fallback) into *out. Refuses an entry
    // whose uncompressed size passes `limit`, whatever its header claims. *error is set
    // for kFailed only.
    ReadResult Read(const std::string& name, uint64_t limit, std::string* out, std::string* error);

  private:
    explicit ZipArchive(zip* archive) : archive_(archive) {}

    zip* archive_;
};

}  // namespace Talvik::platform
