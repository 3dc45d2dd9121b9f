// The binary form of a Talvik::Data: little-endian, self-delimiting items. The low two
// bits of an item's first byte give its kind (01 number, 10 string, 11 table); nil has
// no item. A table's header (pair count) is followed by each key's and value's item.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "framework/foundation/print_sys.h"
#include "framework/foundation/serialize.h"
#include "framework/foundation/singleton.h"

namespace Talvik {

namespace {

constexpr uint64_t kCompactMax = 134217727;  // 2^27 - 1: the largest 4-byte magnitude
constexpr uint64_t kTwoByteMax = 2047;       // 11 bits of magnitude
constexpr uint64_t kThreeByteMax = 524287;   // 19 bits
constexpr size_t kShortStringMax = 62;       // the length field 63 marks a 0-terminated string
constexpr int kSmallTableMax = 31;           // a 1-byte table header holds up to 31 pairs
constexpr int kTableMax = 8191;              // a 2-byte header holds up to 8,191 pairs

// Copies n bytes and tells whether none of them was 0, eight at a time: cheaper than a
// search followed by a copy for the short texts that most items hold.
bool CopyWithoutZero(char* out, const char* in, size_t n) {
    constexpr uint64_t kOnes = 0x0101010101010101ull;
    constexpr uint64_t kHighs = 0x8080808080808080ull;
    uint64_t zero = 0;
    size_t i = 0;
    for (; i + 8 <= n; i += 8) {
        uint64_t word;
        std::memcpy(&word, in + i, 8);
        std::memcpy(out + i, &word, 8);
        zero |= (word - kOnes) & ~word & kHighs;  // nonzero when a byte of word is 0
    }
    for (; i < n; ++i) {
        out[i] = in[i];
        zero |= in[i] == 0;
    }
    return zero == 0;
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

    [[gnu::always_inline]] char* String(const std::string& text, char* p) const {
        const size_t length = text.size();
        const bool isShort = length <= kShortStringMax;
        if (Left(p) < length + (isShort ? 1 : 2))
            RaiseOutOfRange();
        // A 0 byte would end a long string early and is refused by the reader in a
        // short one: no value from outside holds one, so this is a programming error.
        char* bytes = p + 1;
        if (isShort) {  // longer texts go to the library's vector routines
            if (!CopyWithoutZero(bytes, text.data(), length))
                RaiseOutOfRange();
        } else {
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
        const int total = table.GetNum();
        int written = 0;
        if (total <= kSmallTableMax) {
            // At most 31 pairs: one header byte, filled in once the pairs are counted.
            if (Left(p) < 1)
                RaiseOutOfRange();
            char* header = p++;
            p = Pairs(table, total, p, written);
            *header = static_cast<char>(written * 8 + 3);
            return p;
        }
        for (int i = 0; i < total; ++i) {
            if (!table.GetValue(i)->IsNil())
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
        return Pairs(table, total, p, counted);
    }

    // The pairs live apart on the heap, so the next pair is fetched while this one is
    // written.
    char* Pairs(const Data& table, int total, char* p, int& written) const {
        const Data* nextKey = table.GetKey(0);
        const Data* nextValue = table.GetValue(0);
        for (int i = 0; i < total; ++i) {
            const Data* key = nextKey;
            const Data* value = nextValue;
            if (i + 1 < total) {
                nextKey = table.GetKey(i + 1);
                nextValue = table.GetValue(i + 1);
                __builtin_prefetch(nextKey);
                __builtin_prefetch(nextValue);
            }
            if (value->IsNil())
                continue;
            p = Item(*key, p);
            p = Item(*value, p);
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

    // Finds a string item's bytes and moves past it. The text is handed out
    // 0-terminated: a long string's own terminator, or a copy of a short one in scratch.
    const char* StringText(unsigned char first, char (&scratch)[kShortStringMax + 1]) {
        const size_t length = first >> 2;
        const char* bytes = reinterpret_cast<const char*>(p_ + 1);
        if (length > kShortStringMax) {
            const void* terminator = std::memchr(bytes, 0, Left() - 1);
            if (terminator == nullptr)
                return nullptr;
            p_ = static_cast<const unsigned char*>(terminator) + 1;
            return bytes;
        }
        if (Left() < length + 1 || !CopyWithoutZero(scratch, bytes, length))
            return nullptr;
        scratch[length] = 0;
        p_ += length + 1;
        return scratch;
    }

    bool String(unsigned char first, Data& target) {
        char scratch[kShortStringMax + 1];
        const char* text = StringText(first, scratch);
        if (text == nullptr)
            return false;
        target = text;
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
    // table's own lookup finds a repeated key (hashed once the table is large).
    bool Pair(Data& table, int depth) {
        if (p_ == end_)
            return false;  // a missing key reads as nil
        const unsigned char first = *p_;
        const int before = table.GetNum();
        Data* value;
        if ((first & 3) == DATA_NUMBER) {
            int64_t key;
            if (!Number(first, key))
                return false;
            value = &table[key];
        } else if ((first & 3) == DATA_STRING) {
            char scratch[kShortStringMax + 1];
            const char* key = StringText(first, scratch);
            if (key == nullptr)
                return false;
            value = &table[key];
        } else {
            return false;  // a nil or table key
        }
        if (table.GetNum() == before)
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
