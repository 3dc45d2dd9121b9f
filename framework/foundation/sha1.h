#pragma once
// The SHA-1 message digest (FIPS 180-1): a context that also hashes whole files and
// reports its digest as text. Final wipes the working state, so a context is Reset before
// it is used again. One context per caller; a context is not shared between threads.

#include <cstdint>
#include <string>

namespace Talvik {

class SHA1 {
  public:
    // Kinds of text written by ReportHash.
    static constexpr int kReportHex = 0;       // "A9 99 3E ..."
    static constexpr int kReportDigits = 1;    // "169 153 62 ..."
    static constexpr int kReportHexPlain = 2;  // "A9993E..."
    // The longest report (kind 1) with its terminator fits this size.
    static constexpr int kReportBufferSize = 84;
    static constexpr int kDigestSize = 20;

    SHA1() { Reset(); }
    ~SHA1() { Reset(); }
    SHA1(const SHA1&) = delete;
    SHA1& operator=(const SHA1&) = delete;

    // Sets the initial state and a zero bit count.
    void Reset();
    // Adds len bytes; a null data adds nothing.
    void Update(const unsigned char* data, unsigned len);
    // Adds the whole file's bytes, read in chunks; true when the file was read to its end.
    bool HashFile(const char* path);
    // Completes the digest and keeps it, then wipes the working state.
    void Final();

    // Writes the kept digest as text of the given kind into out, which holds size bytes.
    // False, and out unchanged, for a null out, an unknown kind or a buffer too small.
    bool ReportHash(char* out, int size, int kind) const;
    // The same into a string, assigned only on success.
    bool ReportHash(std::string& out, int kind) const;
    // Copies the 20 digest bytes; false for a null out.
    bool GetHash(unsigned char* out) const;

  private:
    void Transform(const unsigned char* block);

    uint32_t state_[5];
    uint64_t bits_;  // message bits taken so far
    unsigned char buffer_[64];
    unsigned char digest_[kDigestSize] = {};
    uint32_t work_[16];
};

// The 28-character base64 text of the SHA-1 digest of a text's bytes; empty for null.
std::string SHA1Base64(const char* text);

}  // namespace Talvik
