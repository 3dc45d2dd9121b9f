#pragma once
// The frame of every TCP link: a 32-bit total length (8 to 1,048,576, header
// included), a 32-bit message id, both little-endian, then the binary payload. The
// cutter finds whole frames at the front of received bytes without any socket, so it
// can be tested and fuzzed alone. Stateless; any thread on buffers it is given.

#include <cstdint>
#include <cstring>

namespace Talvik {

inline constexpr uint32_t kFrameHeaderSize = 8;
inline constexpr uint32_t kMaxFrameSize = 0x100000;
inline constexpr uint32_t kMaxFramePayload = kMaxFrameSize - kFrameHeaderSize;
inline constexpr uint32_t kCloseRequestId = 0xFFFFFFFF;

inline uint32_t ReadLe32(const char* bytes) {
    const auto* b = reinterpret_cast<const unsigned char*>(bytes);
    return uint32_t{b[0]} | uint32_t{b[1]} << 8 | uint32_t{b[2]} << 16 | uint32_t{b[3]} << 24;
}

inline void WriteLe32(char* out, uint32_t value) {
    for (int i = 0; i < 4; ++i) {
        out[i] = static_cast<char>(value >> (8 * i));
    }
}

// Writes the 8-byte header for a payload of n bytes (n <= kMaxFramePayload).
inline void WriteFrameHeader(char* out, uint32_t id, uint32_t payloadLength) {
    WriteLe32(out, payloadLength + kFrameHeaderSize);
    WriteLe32(out + 4, id);
}

enum class CutResult {
    kNeedMore,   // every whole frame was handed on; the rest waits for more bytes
    kBadLength,  // the frame at the front has a length outside 8 .. 1,048,576
};

// Hands each whole frame at the front of buffer[0, *held) to
// onFrame(id, payload, payloadLength) in order; onFrame returns false to stop (the
// link closed). The bytes behind the frames handed on move to the front and *held
// shrinks by theirs. On kBadLength, *badLength is the length read and the bad frame's
// bytes stay at the front.
template <class OnFrame>
CutResult CutFrames(char* buffer, uint32_t* held, uint32_t* badLength, OnFrame&& onFrame) {
    uint32_t used = 0;
    CutResult result = CutResult::kNeedMore;
    while (*held - used >= 4) {
        const uint32_t total = ReadLe32(buffer + used);
        if (total < kFrameHeaderSize || total > kMaxFrameSize) {
            *badLength = total;
            result = CutResult::kBadLength;
            break;
        }
        if (*held - used < total) {
            break;
        }
        const bool goOn = onFrame(ReadLe32(buffer + used + 4), buffer + used + kFrameHeaderSize,
                                  total - kFrameHeaderSize);
        used += total;
        if (!goOn) {
            break;
        }
    }
    if (used > 0) {
        std::memmove(buffer, buffer + used, *held - used);
        *held -= used;
    }
    return result;
}

}  // namespace Talvik
