#pragma once
// Word loads from byte positions with no alignment, for the byte loops of the codecs and
// the value type: one load where a loop would read byte by byte.

#include <cstdint>
#include <cstring>

namespace Talvik {

inline uint64_t LoadUnaligned8(const char* p) {
    uint64_t word;
    std::memcpy(&word, p, 8);
    return word;
}

inline uint32_t LoadUnaligned4(const char* p) {
    uint32_t word;
    std::memcpy(&word, p, 4);
    return word;
}

}  // namespace Talvik
