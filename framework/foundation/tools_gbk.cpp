// The GBK checks and repairs of Tools. The pair table is the system's own idea of
// valid GBK (narrower than the code page: no user-defined areas, only the assigned
// symbol rows), so every edge that refuses or cuts text agrees on one set.

#include <array>
#include <cstdint>
#include <initializer_list>
#include <string>

#include "framework/foundation/tools.h"

namespace Talvik {

namespace {

struct TrailRange {
    uint8_t first;
    uint8_t last;
};

constexpr bool InRanges(uint8_t trail, std::initializer_list<TrailRange> ranges) {
    for (const TrailRange& r : ranges) {
        if (trail >= r.first && trail <= r.last)
            return true;
    }
    return false;
}

// A pair is valid when any row admits it.
constexpr bool PairAdmitted(uint8_t lead, uint8_t trail) {
    if (lead >= 0xB0 && lead <= 0xF7 && trail >= 0xA1 && trail <= 0xFE &&
        !(lead == 0xD7 && trail >= 0xFA)) {
        return true;
    }
    if (lead >= 0x81 && lead <= 0xA0 && trail >= 0x40 && trail <= 0xFE && trail != 0x7F) {
        return true;
    }
    if (lead >= 0xAA && lead <= 0xFE && trail >= 0x40 && trail <= 0xA0 && trail != 0x7F) {
        return true;
    }
    switch (lead) {
        case 0xA1:
            return InRanges(trail, {{0xA2, 0xFE}});
        case 0xA2:
            return InRanges(trail, {{0xA1, 0xAA}, {0xB1, 0xE3}, {0xE5, 0xEE}, {0xF1, 0xFC}});
        case 0xA3:
            return InRanges(trail, {{0xA1, 0xFE}});
        case 0xA4:
            return InRanges(trail, {{0xA1, 0xF3}});
        case 0xA5:
            return InRanges(trail, {{0xA1, 0xF6}});
        case 0xA6:
            return InRanges(trail, {{0xA1, 0xB8}, {0xC1, 0xF5}});
        case 0xA7:
            return InRanges(trail, {{0xA1, 0xC1}, {0xD1, 0xF1}});
        case 0xA8:
            return InRanges(trail, {{0x40, 0x95}, {0xA1, 0xC0}, {0xC5, 0xE9}});
        case 0xA9:
            return InRanges(trail, {{0x40, 0x5C}, {0x60, 0x96}, {0xA4, 0xEF}});
        default:
            return false;
    }
}

// One bit per (lead, trail), built at compile time: the check runs on every string a
// converting server receives.
class PairTable {
  public:
    constexpr PairTable() {
        for (int lead = 0; lead < 256; ++lead) {
            for (int trail = 0; trail < 256; ++trail) {
                if (PairAdmitted(static_cast<uint8_t>(lead), static_cast<uint8_t>(trail))) {
                    const int index = lead * 256 + trail;
                    bits_[index / 64] |= uint64_t{1} << (index % 64);
                }
            }
        }
    }
    constexpr bool Valid(uint8_t lead, uint8_t trail) const {
        const int index = lead * 256 + trail;
        return ((bits_[index / 64] >> (index % 64)) & 1) != 0;
    }

  private:
    std::array<uint64_t, 1024> bits_{};
};

constexpr PairTable kPairs;

static_assert(!kPairs.Valid(0xA1, 0xA1) && kPairs.Valid(0xA1, 0xA2));
static_assert(!kPairs.Valid(0xD7, 0xFA) && kPairs.Valid(0xD7, 0xF9));
static_assert(kPairs.Valid(0xA8, 0x7F) && !kPairs.Valid(0x81, 0x7F));

bool IsSingle(unsigned char c) {
    return c >= 0x01 && c <= 0x7F;
}

bool IsStructureChar(unsigned char c) {
    return c == '{' || c == '}' || c == '[' || c == ']' || c == '"';
}

// Walks the text character by character and stops at the terminator or at the first
// invalid character (a pair the table refuses, or a lead byte with no trail byte).
// Calls emit(pointer, length) for each valid character; returns true when it reached
// the terminator.
template <class Emit>
bool WalkGbk(const char* text, Emit emit) {
    const auto* p = reinterpret_cast<const unsigned char*>(text);
    while (*p != 0) {
        if (IsSingle(*p)) {
            emit(p, 1);
            ++p;
            continue;
        }
        if (p[1] == 0 || !kPairs.Valid(p[0], p[1]))
            return false;
        emit(p, 2);
        p += 2;
    }
    return true;
}

}  // namespace

int Tools::IsGBK(const char* text) {
    if (text == nullptr)
        return 0;
    return WalkGbk(text, [](const unsigned char*, int) {}) ? 1 : 0;
}

std::string Tools::CutGBK(const char* text) {
    std::string out;
    if (text == nullptr)
        return out;
    WalkGbk(text, [&out](const unsigned char* c, int length) {
        out.append(reinterpret_cast<const char*>(c), static_cast<size_t>(length));
    });
    return out;
}

std::string Tools::StripJsonChars(const char* text) {
    std::string out;
    if (text == nullptr)
        return out;
    WalkGbk(text, [&out](const unsigned char* c, int length) {
        if (length == 1 && IsStructureChar(*c))
            return;
        out.append(reinterpret_cast<const char*>(c), static_cast<size_t>(length));
    });
    return out;
}

int Tools::IsJsonSafe(const char* text) {
    if (IsGBK(text) == 0)
        return 0;
    // Valid GBK, so every byte from 0x80 up has its trail byte.
    for (const auto* p = reinterpret_cast<const unsigned char*>(text); *p != 0;) {
        if (*p >= 0x80) {
            p += 2;
            continue;
        }
        if (IsStructureChar(*p))
            return 0;
        ++p;
    }
    return 1;
}

std::string Tools::MaskTail(const char* text, int n) {
    std::string out;
    if (text == nullptr)
        return out;
    int count = 0;
    for (const auto* p = reinterpret_cast<const unsigned char*>(text); *p != 0; ++count) {
        if (*p >= 0x80) {
            // A lead byte right before the terminator is masked even below n: copied
            // alone it would swallow whatever the caller appends.
            if (p[1] == 0) {
                out += '*';
                break;
            }
            if (count < n) {
                out.append(reinterpret_cast<const char*>(p), 2);
            } else {
                out += '*';
            }
            p += 2;
            continue;
        }
        if (count < n) {
            out += static_cast<char>(*p);
        } else {
            out += '*';
        }
        ++p;
    }
    return out;
}

}  // namespace Talvik
