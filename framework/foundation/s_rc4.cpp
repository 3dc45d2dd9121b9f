#include "framework/foundation/s_rc4.h"

#include <cstring>
#include <utility>

namespace Talvik {

SRc4::SRc4() {
    for (int i = 0; i < 256; ++i)
        state_[i] = static_cast<unsigned char>(i);
}

SRc4::SRc4(const char* key) : SRc4() {
    SetKey(key);
}

void SRc4::SetKey(const char* key) {
    if (key == nullptr)
        return;
    // Only the first 256 key bytes take part, so a longer key need not be measured.
    const size_t len = strnlen(key, 256);
    if (len == 0)
        return;
    const auto* k = reinterpret_cast<const unsigned char*>(key);
    for (int i = 0; i < 256; ++i)
        state_[i] = static_cast<unsigned char>(i);
    unsigned j = 0;
    for (unsigned i = 0; i < 256; ++i) {
        j = (j + state_[i] + k[i % len]) & 0xFF;
        std::swap(state_[i], state_[j]);
    }
}

void SRc4::Encrypt(const char* in, int len, char* out) const {
    if (in == nullptr || out == nullptr || len <= 0)
        return;
    unsigned char w[256];
    std::memcpy(w, state_, sizeof(w));
    unsigned i = 0;
    unsigned j = 0;
    for (int k = 0; k < len; ++k) {
        i = (i + 1) & 0xFF;
        j = (j + w[j]) & 0xFF;  // W[j], not the W[i] of published RC4: stored data needs it
        std::swap(w[i], w[j]);
        const unsigned char key = w[(w[i] + w[j]) & 0xFF];
        out[k] = static_cast<char>(static_cast<unsigned char>(in[k]) ^ key);
    }
}

void SRc4::Encrypt(char* buffer, int len) const {
    Encrypt(buffer, len, buffer);
}

}  // namespace Talvik
