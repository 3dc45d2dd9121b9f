// Base64 decoding of arbitrary text into a buffer of arbitrary capacity: never writes
// outside the buffer, never claims more bytes than the text can hold, and the encoding of
// any bytes decodes back to them.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "framework/foundation/base64.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0)
        return 0;
    // The first byte picks the capacity; the rest is the text.
    const int capacity = data[0];
    std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
    std::vector<unsigned char> out(static_cast<size_t>(capacity) + 1);
    const int n = Talvik::Base64Decode(text.c_str(), out.data(), capacity);
    const size_t len = std::strlen(text.c_str());
    if (n < 0 || static_cast<size_t>(n) > len / 4 * 3 ||
        (n > 0 && len > static_cast<size_t>(capacity))) {
        std::abort();
    }
    if (out[static_cast<size_t>(capacity)] != 0)
        std::abort();  // the byte past the capacity

    const std::string encoded = Talvik::Base64Encode(text.data(), static_cast<int>(text.size()));
    std::vector<unsigned char> back(encoded.size() + 1);
    const int m = Talvik::Base64Decode(encoded.c_str(), back.data(), static_cast<int>(back.size()));
    if (m != static_cast<int>(text.size()) ||
        std::memcmp(back.data(), text.data(), text.size()) != 0) {
        std::abort();
    }
    return 0;
}
