// Feeds a logged-in player a sequence of client requests decoded from the input: any
// registered module or manager number (walked from the registries, so every module that
// is registered is fuzzed), any kind, and request tables of every shape (missing keys,
// wrong types, negative, zero and huge numbers, long and non-GBK texts, nested tables).
// A client request must never reach an assertion: the first one that does is printed
// and the program aborts, as it does on a crash or a sanitizer report.
//
// The input, byte by byte (a byte past the end reads 0):
//   request: fid kind table, repeated while input is left (at most kMaxRequests)
//   fid:     a registered number as it stands; another byte with the high bit set picks
//            a registered number by index; any other byte is sent as it stands
//   kind:    below 0x80 the kind itself, else a 4-byte little-endian int follows
//   table:   a count (low 3 bits) of pairs, each a key then a value
//   key:     0 a word of kKeys (index byte), 1 a small number, 2 a text (length byte,
//            bytes, 0 bytes left out), 3 a 4-byte number
//   value:   see Value() below
#include <cinttypes>
#include <climits>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "framework/foundation/data.h"
#include "framework/foundation/serialize.h"
#include "game/core/player/player.h"
#include "request_harness.h"

namespace {

using korvath_fuzz::RequestHarness;
using Talvik::Data;

constexpr int kMaxRequests = 24;
constexpr int kMaxDepth = 4;

// The field names the modules read, so mutations land on fields that matter.
const char* const kKeys[] = {
    "id",        "tempid", "heroid",  "type",        "pos",      "num",     "level", "name",
    "hero",      "isspec", "isagree", "materialid",  "code",     "list",    "data",  "value",
    "attribute", "rank",   "exp",     "skill",       "weapon",   "armour",  "helm",  "ornament",
    "gold",      "silver", "title",   "text",        "herox",    "chapter", "stage", "battlenum",
    "playerid",  "isfree", "skillid", "iscanwubook", "fragment", "n",
};
constexpr size_t kKeyCount = sizeof(kKeys) / sizeof(kKeys[0]);

const int64_t kEdgeNumbers[] = {
    0,
    1,
    -1,
    2,
    3,
    4,
    5,
    6,
    7,
    8,
    255,
    256,
    65535,
    65536,
    INT_MAX,
    INT_MIN,
    INT_MAX - 1,
    int64_t{INT_MAX} + 1,
    int64_t{INT_MIN} - 1,
    UINT_MAX,
    int64_t{UINT_MAX} + 1,
    INT64_MAX,
    INT64_MIN,
    -2,
    1000000000,
    -1000000000,
    99999,
    100000,
};
constexpr size_t kEdgeCount = sizeof(kEdgeNumbers) / sizeof(kEdgeNumbers[0]);

class Input {
  public:
    Input(const uint8_t* data, size_t size) : data_(data), size_(size) {}

    bool Left() const { return at_ < size_; }
    uint8_t Byte() { return at_ < size_ ? data_[at_++] : 0; }
    uint32_t U32() {
        uint32_t value = 0;
        for (int i = 0; i < 4; ++i)
            value |= static_cast<uint32_t>(Byte()) << (8 * i);
        return value;
    }
    uint64_t U64() {
        const uint64_t low = U32();
        return low | (static_cast<uint64_t>(U32()) << 32);
    }
    // Up to length bytes of text. A 0 byte is left out: the binary form a client sends
    // holds no text with one.
    std::string Text(size_t length) {
        std::string out;
        for (size_t i = 0; i < length && Left(); ++i) {
            if (const uint8_t byte = Byte(); byte != 0)
                out.push_back(static_cast<char>(byte));
        }
        return out;
    }

  private:
    const uint8_t* data_;
    size_t size_;
    size_t at_ = 0;
};

class Decoder {
  public:
    Decoder(Input& in, const std::vector<int64_t>& known) : in_(in), known_(known) {}

    Data Table(int depth) {
        Data table;
        table.SetType(Talvik::DATA_TABLE);
        const int pairs = in_.Byte() & 7;
        for (int i = 0; i < pairs; ++i) {
            Data key = Key();
            Data value = Value(depth);
            if (!value.IsNil())
                table[key] = std::move(value);
        }
        return table;
    }

  private:
    Data Key() {
        switch (in_.Byte() & 3) {
            case 0:
                return Data(kKeys[in_.Byte() % kKeyCount]);
            case 1:
                return Data(static_cast<int>(in_.Byte()));
            case 2:
                return Data(in_.Text(in_.Byte()));
            default:
                return Data(static_cast<int32_t>(in_.U32()));
        }
    }

    Data Value(int depth) {
        const uint8_t shape = in_.Byte();
        switch (shape % 14) {
            case 0:  // a missing field
                return Data();
            case 1:
                return Data(static_cast<int8_t>(in_.Byte()));
            case 2:
                return Data(kEdgeNumbers[in_.Byte() % kEdgeCount]);
            case 3:
                return Data(static_cast<int32_t>(in_.U32()));
            case 4:
                return Data(static_cast<int64_t>(in_.U64()));
            case 5:  // something the player or the tables hold
                return Data(known_.empty() ? 0 : known_[in_.Byte() % known_.size()]);
            case 6:  // a word that names a field
                return Data(kKeys[in_.Byte() % kKeyCount]);
            case 7:  // a short text of any bytes, non-GBK and NUL included
                return Data(in_.Text(in_.Byte() & 63));
            case 8: {  // a long text: one byte repeated
                const size_t length = (static_cast<size_t>(in_.Byte()) + 1) * 64;
                const uint8_t byte = in_.Byte();
                return Data(std::string(length, static_cast<char>(byte != 0 ? byte : 0x81)));
            }
            case 9:
                return Data("");
            case 10:  // a known id negated
                return Data(known_.empty() ? -1 : -known_[in_.Byte() % known_.size()]);
            default:
                if (depth >= kMaxDepth)
                    return Data(0);
                return Table(depth + 1);
        }
    }

    Input& in_;
    const std::vector<int64_t>& known_;
};

bool IsRegistered(const std::vector<int>& fids, int fid) {
    for (int registered : fids) {
        if (registered == fid)
            return true;
    }
    return false;
}

[[noreturn]] void Report(const char* what, int fid, int kind, const std::string& request) {
    RequestHarness& harness = RequestHarness::Instance();
    std::fprintf(stderr, "%s: fid %d kind %d request %s\n", what, fid, kind, request.c_str());
    for (const std::string& line : harness.LastLines())
        std::fprintf(stderr, "  console: %s\n", line.c_str());
    std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    RequestHarness& harness = RequestHarness::Instance();
    std::unique_ptr<Player> player = harness.NewPlayer();
    const std::vector<int> fids = RequestHarness::RegisteredFids(*player);
    Input in(data, size);
    Decoder decoder(in, harness.KnownNumbers());
    // REQUEST_FUZZ_TRACE=1 lists each request played, to read a find's input.
    static const bool trace = std::getenv("REQUEST_FUZZ_TRACE") != nullptr;

    for (int i = 0; i < kMaxRequests && in.Left(); ++i) {
        const uint8_t fidByte = in.Byte();
        int fid = fidByte;
        if (!IsRegistered(fids, fid) && (fidByte & 0x80) != 0)
            fid = fids[fidByte % fids.size()];
        const uint8_t kindByte = in.Byte();
        const int kind = kindByte < 0x80 ? kindByte : static_cast<int32_t>(in.U32());
        Data request = decoder.Table(0);
        const std::string text = Talvik::SSerialize::ToString(request);
        if (trace)
            std::fprintf(stderr, "fid %d kind %d request %s\n", fid, kind, text.c_str());
        try {
            player->OnMessage(fid, kind, request);
        } catch (int) {
            Report("a client request raised an assertion", fid, kind, text);
        }
        if (harness.AssertionSeen())
            Report("a client request reached an assertion", fid, kind, text);
    }
    try {
        harness.Finish(*player);
    } catch (int) {
        Report("the shut-down after these requests raised an assertion", 0, 0, "");
    }
    if (harness.AssertionSeen())
        Report("the shut-down after these requests reached an assertion", 0, 0, "");
    return 0;
}
