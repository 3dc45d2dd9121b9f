// Decodes arbitrary bytes as a binary payload. Whatever decodes must encode again within
// a frame's buffer and read back to the very same encoding; anything else aborts.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "framework/foundation/data.h"
#include "framework/foundation/serialize.h"

namespace {

constexpr unsigned int kBufferSize = 1 << 20;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using Talvik::Data;
    using Talvik::SSerialize;
    if (size > kBufferSize)
        return 0;
    Data value;
    if (!SSerialize::FromBinary(value, reinterpret_cast<const char*>(data),
                                static_cast<unsigned int>(size))) {
        return 0;
    }
    // The writer takes the shortest forms, so the encoding never outgrows the input; and
    // it is canonical, so two values with the same encoding are the same value.
    static char* first = new char[kBufferSize];
    static char* second = new char[kBufferSize];
    int n;
    try {
        n = SSerialize::ToBinary_Helper(value, first, kBufferSize);
    } catch (int) {
        std::abort();
    }
    if (static_cast<size_t>(n) > size)
        std::abort();
    Data again;
    if (!SSerialize::FromBinary(again, first, static_cast<unsigned int>(n)))
        std::abort();
    const int m = SSerialize::ToBinary_Helper(again, second, kBufferSize);
    if (m != n || std::memcmp(first, second, static_cast<size_t>(n)) != 0)
        std::abort();
    return 0;
}
