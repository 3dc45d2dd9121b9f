/*
 * Opens a zip archive through libzip, from a path or from memory the caller keeps, and inflates
 * one named entry at a time into a string with a size limit the caller sets. Both openers hand the
 * zip_t to the private constructor, and the destructor discards it. Read finds the entry by its
 * exact name, then by a case-insensitive match. It sizes the first buffer from the stat header,
 * capped by the deflate ratio, and then grows the buffer while data keeps coming. A header that
 * lies can neither force a huge first allocation nor let more than limit bytes through.
 */
#include "framework/platform/xlsm_zip.h"

#include <zip.h>

#include <algorithm>

namespace Talvik::platform {

namespace {

// Deflate cannot inflate more than 1032 times its input, so a header that claims more
// is a lie and is not trusted for the first allocation.
constexpr uint64_t kMaxDeflateRatio = 1032;
// Bytes of slack added to the ratio cap, and the smallest step by which the read buffer grows.
constexpr uint64_t kReadChunk = 64 * 1024;

// Lets unique_ptr close the entry's handle on every return path of Read.
struct ZipFileCloser {
    void operator()(zip_file_t* file) const { zip_fclose(file); }
};

// zip_error_strerror may give null, so a fixed text is used and the caller always gets some
// reason.
std::string ErrorText(zip_error_t* error) {
    const char* text = zip_error_strerror(error);
    return text != nullptr ? text : "unknown zip error";
}

// Turns the int code from zip_open into libzip's text through a temporary zip_error_t, which is
// released before returning.
std::string CodeText(int code) {
    zip_error_t error;
    zip_error_init_with_code(&error, code);
    std::string text = ErrorText(&error);
    zip_error_fini(&error);
    return text;
}

}  // namespace

std::unique_ptr<ZipArchive> ZipArchive::OpenFile(const std::string& path, std::string* error) {
    int code = 0;
    zip_t* archive = zip_open(path.c_str(), ZIP_RDONLY, &code);
    if (archive == nullptr) {
        *error = CodeText(code);
        return nullptr;
    }
    return std::unique_ptr<ZipArchive>(new ZipArchive(archive));
}

std::unique_ptr<ZipArchive> ZipArchive::OpenMemory(const void* data, size_t size,
                                                   std::string* error) {
    zip_error_t zerror;
    zip_error_init(&zerror);
    // The buffer source neither copies nor frees the bytes (freep is 0), so they must outlive the
    // archive.
    zip_source_t* source = zip_source_buffer_create(data, size, 0, &zerror);
    if (source == nullptr) {
        *error = ErrorText(&zerror);
        zip_error_fini(&zerror);
        return nullptr;
    }
    zip_t* archive = zip_open_from_source(source, ZIP_RDONLY, &zerror);
    if (archive == nullptr) {
        // When zip_open_from_source fails, the source still belongs to the caller and is freed
        // here; on success the archive owns it.
        zip_source_free(source);
        *error = ErrorText(&zerror);
        zip_error_fini(&zerror);
        return nullptr;
    }
    zip_error_fini(&zerror);
    return std::unique_ptr<ZipArchive>(new ZipArchive(archive));
}

ZipArchive::~ZipArchive() {
    // Closes without writing anything back; the archive was opened read-only.
    zip_discard(archive_);
}

ZipArchive::ReadResult ZipArchive::Read(const std::string& name, uint64_t limit, std::string* out,
                                        std::string* error) {
    // The exact name is tried first, so when two names differ only in case the exact one wins.
    zip_int64_t index = zip_name_locate(archive_, name.c_str(), 0);
    if (index < 0)
        index = zip_name_locate(archive_, name.c_str(), ZIP_FL_NOCASE);
    if (index < 0)
        return ReadResult::kMissing;

    zip_stat_t stat;
    zip_stat_init(&stat);
    if (zip_stat_index(archive_, static_cast<zip_uint64_t>(index), 0, &stat) != 0) {
        *error = zip_strerror(archive_);
        return ReadResult::kFailed;
    }
    // Stays 0 when the header gives no size; the read loop then starts from a one-byte buffer.
    uint64_t expected = 0;
    if ((stat.valid & ZIP_STAT_SIZE) != 0) {
        if (stat.size > limit)
            return ReadResult::kTooLarge;
        expected = stat.size;
        // Example: comp_size 100 caps the first allocation at 100*1032+65536 = 168736 bytes,
        // whatever size the header claims.
        if ((stat.valid & ZIP_STAT_COMP_SIZE) != 0)
            expected = std::min(expected, stat.comp_size * kMaxDeflateRatio + kReadChunk);
    }

    std::unique_ptr<zip_file_t, ZipFileCloser> file(
        zip_fopen_index(archive_, static_cast<zip_uint64_t>(index), 0));
    if (!file) {
        *error = zip_strerror(archive_);
        return ReadResult::kFailed;
    }
    // One spare byte, so that a complete read of a truthful header ends with a zero read
    // without growing the buffer.
    out->resize(static_cast<size_t>(expected) + 1);
    uint64_t used = 0;
    for (;;) {
        // Buffer full: it grows to twice its size plus a chunk, capped at limit+1, so an entry too
        // large shows up by filling that one byte past the limit.
        if (used == out->size()) {
            if (used > limit)
                return ReadResult::kTooLarge;
            out->resize(static_cast<size_t>(std::min<uint64_t>(used * 2 + kReadChunk, limit + 1)));
        }
        const zip_int64_t n = zip_fread(file.get(), out->data() + used, out->size() - used);
        if (n < 0) {
            *error = zip_file_strerror(file.get());
            return ReadResult::kFailed;
        }
        // A zero read is the end of the entry.
        if (n == 0)
            break;
        used += static_cast<uint64_t>(n);
    }
    // Reached when the last read filled the buffer exactly to limit+1 before the zero read.
    if (used > limit)
        return ReadResult::kTooLarge;
    // Drops the spare byte and any growth left unused.
    out->resize(static_cast<size_t>(used));
    return ReadResult::kOk;
}

}  // namespace Talvik::platform
