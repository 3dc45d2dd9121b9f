// Feeds an arbitrary byte stream to the frame cutter the way receives arrive: in pieces
// of at most a page, into a buffer that keeps what was not consumed. The first byte
// picks the piece size. Every frame handed on must be exactly the stream's next frame,
// and the cutter must stop at the first bad length.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "framework/runtime/net/frame_cutter.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using Talvik::CutFrames;
    using Talvik::CutResult;
    if (size < 1 || size > (2u << 20)) {
        return 0;
    }
    const size_t piece = 1 + data[0] * 37;
    const char* stream = reinterpret_cast<const char*>(data + 1);
    const size_t length = size - 1;
    std::vector<char> buffer;
    uint32_t held = 0;
    size_t fed = 0;
    size_t consumed = 0;  // stream offset of buffer[0]
    while (fed < length) {
        const size_t n = length - fed < piece ? length - fed : piece;
        buffer.resize(held + n);
        std::memcpy(buffer.data() + held, stream + fed, n);
        held += static_cast<uint32_t>(n);
        fed += n;
        uint32_t bad = 0;
        const CutResult result = CutFrames(
            buffer.data(), &held, &bad, [&](uint32_t id, const char* payload, uint32_t n2) {
                const uint32_t total = n2 + Talvik::kFrameHeaderSize;
                if (total > Talvik::kMaxFrameSize || consumed + total > fed ||
                    Talvik::ReadLe32(stream + consumed) != total ||
                    Talvik::ReadLe32(stream + consumed + 4) != id ||
                    std::memcmp(payload, stream + consumed + 8, n2) != 0) {
                    std::abort();
                }
                consumed += total;
                return true;
            });
        if (consumed + held != fed) {
            std::abort();
        }
        buffer.resize(held);
        if (result == CutResult::kBadLength) {
            if (bad >= Talvik::kFrameHeaderSize && bad <= Talvik::kMaxFrameSize) {
                std::abort();
            }
            return 0;  // the link closes here
        }
    }
    return 0;
}
