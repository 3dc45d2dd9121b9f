#pragma once
// The MD5 message digest (RFC 1321) with a lower-case hexadecimal result.
// One context per caller; a context is not shared between threads.

#include <cstdint>
#include <string>

namespace Talvik {

class MD5 {
  public:
    MD5() { Reset(); }

    // Zeroes the block and the count and sets the initial state.
    void Reset();
    // Adds len bytes; len <= 0 or a null data adds nothing.
    void Update(const void* data, int len);
    // The digest as 32 lower-case hexadecimal digits; the context is reset afterwards.
    std::string Final();

  private:
    void Compress();

    unsigned char block_[64];
    uint64_t count_;  // bytes taken so far
    uint32_t state_[4];
};

// The digest of len bytes in one call.
std::string MD5Digest(const void* data, int len);

}  // namespace Talvik
