// The binary form of a Talvik::Data: little-endian, self-delimiting items. The low two
// bits of an item's first byte give its kind (01 number, 10 string, 11 table); nil has
// no item. A table's header (pair count) is followed by each key's and value's item.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "framework/foundation/print_sys.h"
#include "framework/foundation/serialize.h"
#include "framework/foundation/singleton.h"
#include "framework/foundation/unaligned.h"

namespace Talvik {

namespace {

constexpr uint64_t kCompactMax = 134217727;  // 2^27 - 1: the largest 4-byte magnitude
constexpr uint64_t kTwoByteMax = 2047;       // 11 bits of magnitude
constexpr uint64_t kThreeByteMax = 524287;   // 19 bits
constexpr size_t kShortStringMax = 62;       // the length field 63 marks a 0-terminated string
// Up to this length one pass that copies and checks beats the library's search and copy.
constexpr size_t kFusedCopyMax = 512;
constexpr int kSmallTableMax = 31;  // a 1-byte table header holds up to 31 pairs
constexpr int kTableMax = 8191;     // a 2-byte header holds up to 8,191 pairs

// Nonzero when a byte of word is 0.
uint64_t ZeroBytes8(uint64_t word) {
    return (word - 0x0101010101010101ull) & ~word & 0x8080808080808080ull;
}

uint32_t ZeroBytes4(uint32_t word) {
    return (word - 0x01010101u) & ~word & 0x80808080u;
}

// CopyWithoutZero for 8 bytes or more: whole blocks, then one last block that overlaps
// bytes already copied.
bool CopyWordsWithoutZero(char* out, const char* in, size_t n) {
#if defined(__SSE2__)
    if (n >= 16) {
        const __m128i none = _mm_setzero_si128();
        __m128i zeros = none;
        for (size_t i = 0; i + 16 < n; i += 16) {
            const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + i));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), block);
            zeros = _mm_or_si128(zeros, _mm_cmpeq_epi8(block, none));
        }
        const __m128i last = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + n - 16));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + n - 16), last);
        zeros = _mm_or_si128(zeros, _mm_cmpeq_epi8(last, none));
        return _mm_movemask_epi8(zeros) == 0;
    }
#endif
    uint64_t zero = 0;
    for (size_t i = 0; i + 8 < n; i += 8) {
        const uint64_t word = LoadUnaligned8(in + i);
        std::memcpy(out + i, &word, 8);
        zero |= ZeroBytes8(word);
    }
    const uint64_t last = LoadUnaligned8(in + n - 8);
    std::memcpy(out + n - 8, &last, 8);
    return (zero | ZeroBytes8(last)) == 0;
}

// Copies n bytes and tells whether none of them was 0, in one pass: cheaper than a
// search followed by a copy. Short texts (most keys) take two overlapping loads rather
// than a byte loop; no load or store leaves [in, in + n) or [out, out + n).
[[gnu::always_inline]] inline bool CopyWithoutZero(char* out, const char* in, size_t n) {
    if (n >= 8)
        return CopyWordsWithoutZero(out, in, n);
    if (n >= 4) {
        const uint32_t head = LoadUnaligned4(in);
        const uint32_t tail = LoadUnaligned4(in + n - 4);
        std::memcpy(out, &head, 4);
        std::memcpy(out + n - 4, &tail, 4);
        return (ZeroBytes4(head) | ZeroBytes4(tail)) == 0;
    }
    if (n == 0)
        return true;
    // 1 to 3 bytes: the first, middle and last cover them all.
    const char first = in[0];
    const char middle = in[n / 2];
    const char last = in[n - 1];
    out[0] = first;
    out[n / 2] = middle;
    out[n - 1] = last;
    return first != 0 && middle != 0 && last != 0;
}

// True when none of the n bytes is 0: the loads of CopyWithoutZero without its stores,
// for the reader, which hands out texts where they lie in the input.
[[gnu::always_inline]] inline bool HasNoZero(const char* in, size_t n) {
    if (n >= 8) {
        uint64_t zero = 0;
        for (size_t i = 0; i + 8 < n; i += 8)
            zero |= ZeroBytes8(LoadUnaligned8(in + i));
        return (zero | ZeroBytes8(LoadUnaligned8(in + n - 8))) == 0;
    }
    if (n >= 4)
        return (ZeroBytes4(LoadUnaligned4(in)) | ZeroBytes4(LoadUnaligned4(in + n - 4))) == 0;
    if (n == 0)
        return true;
    // 1 to 3 bytes: the first, middle and last cover them all.
    return in[0] != 0 && in[n / 2] != 0 && in[n - 1] != 0;
}

[[noreturn]] void RaiseOutOfRange() {
    SSingleton<PrintSys>::Instance()->SASSERT("SSerialize::ToBinary_Helper 超出范围");
}

[[noreturn]] void RaiseTableTooLong() {
    SSingleton<PrintSys>::Instance()->SASSERT("SSerialize::ToBinary_Helper Table过长");
}

// Writes straight into the caller's buffer; every item is checked against what is left
// before a byte of it is written.
class BinaryWriter {
  public:
    explicit BinaryWriter(char* end) : end_(end) {}

    [[gnu::always_inline]] char* Item(const Data& value, char* p) const {
        switch (value.GetType()) {
            case DATA_NUMBER:
                return Number(value.ToNumber(), p);
            case DATA_STRING:
                return String(value.Text(), p);
            case DATA_TABLE:
                return Table(value, p);
            default:
                return p;  // nil has no item
        }
    }

  private:
    size_t Left(const char* p) const { return static_cast<size_t>(end_ - p); }

    [[gnu::always_inline]] char* Number(int64_t number, char* p) const {
        const bool negative = number < 0;
        // Unsigned arithmetic: the magnitude of INT64_MIN does not fit a signed type.
        const uint64_t magnitude =
            negative ? 0 - static_cast<uint64_t>(number) : static_cast<uint64_t>(number);
        if (magnitude > kCompactMax) {
            if (Left(p) < 9)
                RaiseOutOfRange();
            const uint64_t bits = static_cast<uint64_t>(number);
            p[0] = 0x01;
            for (int i = 0; i < 8; ++i)
                p[1 + i] = static_cast<char>(bits >> (8 * i));
            return p + 9;
        }
        uint32_t size;
        uint32_t code;
        if (magnitude <= kTwoByteMax) {
            size = 2;
            code = 1;
        } else if (magnitude <= kThreeByteMax) {
            size = 3;
            code = 2;
        } else {
            size = 4;
            code = 3;
        }
        if (Left(p) < size)
            RaiseOutOfRange();
        const uint32_t word = (static_cast<uint32_t>(magnitude) << 5) |
                              (static_cast<uint32_t>(negative) << 4) | (code << 2) | 1u;
        p[0] = static_cast<char>(word);
        p[1] = static_cast<char>(word >> 8);
        if (size > 2)
            p[2] = static_cast<char>(word >> 16);
        if (size > 3)
            p[3] = static_cast<char>(word >> 24);
        return p + size;
    }

    [[gnu::always_inline]] char* String(std::string_view text, char* p) const {
        const size_t length = text.size();
        const bool isShort = length <= kShortStringMax;
        if (Left(p) < length + (isShort ? 1 : 2))
            RaiseOutOfRange();
        // A 0 byte would end a long string early and is refused by the reader in a
        // short one: no value from outside holds one, so this is a programming error.
        char* bytes = p + 1;
        if (length <= kFusedCopyMax) {
            if (!CopyWithoutZero(bytes, text.data(), length))
                RaiseOutOfRange();
        } else {  // long texts go to the library's wider vector routines
            if (std::memchr(text.data(), 0, length) != nullptr)
                RaiseOutOfRange();
            std::memcpy(bytes, text.data(), length);
        }
        if (isShort) {
            p[0] = static_cast<char>(length * 4 + 2);
            return p + 1 + length;
        }
        p[0] = static_cast<char>(0xFE);
        p[1 + length] = 0;
        return p + 2 + length;
    }

    char* Table(const Data& table, char* p) const {
        const std::span<const Data::Entry> entries = table.Entries();
        int written = 0;
        if (entries.size() <= kSmallTableMax) {
            // At most 31 pairs: one header byte, filled in once the pairs are counted.
            if (Left(p) < 1)
                RaiseOutOfRange();
            char* header = p++;
            p = Pairs(entries, p, written);
            *header = static_cast<char>(written * 8 + 3);
            return p;
        }
        for (const Data::Entry& entry : entries) {
            if (!entry.value->IsNil())
                ++written;
        }
        if (written > kTableMax)
            RaiseTableTooLong();
        if (written <= kSmallTableMax) {
            if (Left(p) < 1)
                RaiseOutOfRange();
            *p++ = static_cast<char>(written * 8 + 3);
        } else {
            if (Left(p) < 2)
                RaiseOutOfRange();
            const uint32_t word = static_cast<uint32_t>(written) * 8 + 7;
            p[0] = static_cast<char>(word);
            p[1] = static_cast<char>(word >> 8);
            p += 2;
        }
        int counted = 0;
        return Pairs(entries, p, counted);
    }

    // The pairs live apart on the heap, so the next pair is fetched while this one is
    // written.
    char* Pairs(std::span<const Data::Entry> entries, char* p, int& written) const {
        const size_t total = entries.size();
        for (size_t i = 0; i < total; ++i) {
            if (i + 1 < total) {
                __builtin_prefetch(entries[i + 1].key);
                __builtin_prefetch(entries[i + 1].value);
            }
            const Data::Entry& entry = entries[i];
            if (entry.value->IsNil())
                continue;
            p = Item(*entry.key, p);
            p = Item(*entry.value, p);
            ++written;
        }
        return p;
    }

    char* end_;
};

// Reads one item at a time from [p_, end_); never looks at a byte at or past end_.
class BinaryReader {
  public:
    // Every pair takes at least 2 bytes, so an honest input of n bytes holds at most n / 2
    // pairs in all its tables together. Reservations share that budget: lying counts in
    // nested headers cannot make the reader allocate more than an honest input would.
    BinaryReader(const unsigned char* p, const unsigned char* end)
        : p_(p), end_(end), reserveBudget_(static_cast<size_t>(end - p) / 2) {}

    const unsigned char* Position() const { return p_; }

    bool Item(Data& target, int depth) {
        if (p_ == end_)
            return true;  // nothing left: the target keeps its state
        const unsigned char first = *p_;
        switch (first & 3) {
            case DATA_NUMBER: {
                int64_t number;
                if (!Number(first, number))
                    return false;
                target = number;
                return true;
            }
            case DATA_STRING:
                return String(first, target);
            case DATA_TABLE:
                return Table(first, target, depth);
            default:
                target.Clear();  // a nil byte is not consumed
                return true;
        }
    }

  private:
    size_t Left() const { return static_cast<size_t>(end_ - p_); }

    bool Number(unsigned char first, int64_t& number) {
        const unsigned code = (first >> 2) & 3;
        if (code == 0) {
            if (Left() < 9)
                return false;
            uint64_t bits = 0;
            for (int i = 0; i < 8; ++i)
                bits |= static_cast<uint64_t>(p_[1 + i]) << (8 * i);
            number = static_cast<int64_t>(bits);
            p_ += 9;
            return true;
        }
        const size_t size = code + 1;
        if (Left() < size)
            return false;
        uint32_t word = p_[0] | (static_cast<uint32_t>(p_[1]) << 8);
        if (size > 2)
            word |= static_cast<uint32_t>(p_[2]) << 16;
        if (size > 3)
            word |= static_cast<uint32_t>(p_[3]) << 24;
        const int64_t magnitude = word >> 5;
        number = (first & 0x10) != 0 ? -magnitude : magnitude;
        p_ += size;
        return true;
    }

    // Finds a string item's bytes and moves past it; the text is handed out where it lies
    // in the input, not 0-terminated.
    const char* StringText(unsigned char first, size_t& size) {
        const size_t length = first >> 2;
        const char* bytes = reinterpret_cast<const char*>(p_ + 1);
        if (length > kShortStringMax) {
            const void* terminator = std::memchr(bytes, 0, Left() - 1);
            if (terminator == nullptr)
                return nullptr;
            size = static_cast<size_t>(static_cast<const char*>(terminator) - bytes);
            p_ = static_cast<const unsigned char*>(terminator) + 1;
            return bytes;
        }
        if (Left() < length + 1 || !HasNoZero(bytes, length))
            return nullptr;
        size = length;
        p_ += length + 1;
        return bytes;
    }

    bool String(unsigned char first, Data& target) {
        size_t size = 0;
        const char* text = StringText(first, size);
        if (text == nullptr)
            return false;
        target.Assign(text, size);
        return true;
    }

    bool Table(unsigned char first, Data& target, int depth) {
        if (depth >= SSerialize::kMaxDepth)
            return false;
        size_t count;
        if ((first & 4) != 0) {
            if (Left() < 2)
                return false;
            count = (p_[0] | (static_cast<size_t>(p_[1]) << 8)) >> 3;
            p_ += 2;
        } else {
            count = first >> 3;
            p_ += 1;
        }
        target.SetType(DATA_TABLE);
        if (count == 0)
            return true;
        const size_t reserve = std::min({count, Left() / 2, reserveBudget_});
        reserveBudget_ -= reserve;
        if (reserve > 0)
            target.Reserve(reserve);
        for (size_t i = 0; i < count; ++i) {
            if (!Pair(target, depth)) {
                target.Clear();
                return false;
            }
        }
        return true;
    }

    // Decodes the key, adds it with a nil value, then decodes the value in place; the
    // table refuses a repeated key (hashed once the table is large).
    bool Pair(Data& table, int depth) {
        if (p_ == end_)
            return false;  // a missing key reads as nil
        const unsigned char first = *p_;
        Data* value;
        if ((first & 3) == DATA_NUMBER) {
            int64_t key;
            if (!Number(first, key))
                return false;
            value = table.AddNewKey(key);
        } else if ((first & 3) == DATA_STRING) {
            size_t size = 0;
            const char* key = StringText(first, size);
            if (key == nullptr)
                return false;
            value = table.AddNewKey(key, size);
        } else {
            return false;  // a nil or table key
        }
        if (value == nullptr)
            return false;  // the key is already present
        return Item(*value, depth + 1) && !value->IsNil();
    }

    const unsigned char* p_;
    const unsigned char* end_;
    size_t reserveBudget_;
};

}  // namespace

int SSerialize::ToBinary_Helper(const Data& value, char* out, unsigned int len) {
    if (out == nullptr || len == 0)
        return 0;
    const BinaryWriter writer(out + len);
    return static_cast<int>(writer.Item(value, out) - out);
}

bool SSerialize::FromBinary(Data& target, const char* buf, unsigned int len) {
    if (buf == nullptr || len == 0)
        return true;
    target.Clear();
    const char* cursor = buf;
    unsigned int remaining = len;
    if (!FromBinary_Helper(target, cursor, remaining)) {
        target.Clear();
        return false;
    }
    return remaining == 0;
}

bool SSerialize::FromBinary_Helper(Data& target, const char*& cursor, unsigned int& remaining,
                                   int depth) {
    const auto* begin = reinterpret_cast<const unsigned char*>(cursor);
    BinaryReader reader(begin, begin + remaining);
    const bool good = reader.Item(target, depth);
    const size_t used = static_cast<size_t>(reader.Position() - begin);
    cursor += used;
    remaining -= static_cast<unsigned int>(used);
    return good;
}

}  // namespace Talvik
