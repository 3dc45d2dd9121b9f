#pragma once
// Static helpers shared by the framework and the game: bounded random integers, checks
// and repairs of GBK text, checks of account names, addresses and identity numbers,
// number lists, bit packing, big-endian byte access, the machine's hardware addresses
// and a string hash. Any thread; no state of their own (RandomInt advances the calling
// thread's generator).

#include <cstdint>
#include <string>
#include <vector>

namespace Talvik {

class Tools {
  public:
    Tools() = delete;

    // A random int from a to b, both included; at most 327,679,999 admissible results.
    static int RandomInt(int a, int b);

    // GBK text, walked as single bytes 0x01-0x7F and pairs checked against the one
    // table of valid pairs.
    static int IsGBK(const char* text);
    // The text up to its first invalid character.
    static std::string CutGBK(const char* text);
    // As CutGBK, without the single-byte characters { } [ ] and ".
    static std::string StripJsonChars(const char* text);
    // 1 when the text is valid GBK and holds none of { } [ ] " as single bytes.
    static int IsJsonSafe(const char* text);
    // The first n characters kept, each later one replaced by one "*".
    static std::string MaskTail(const char* text, int n);

    static int Char_Number(const char* text);
    static int CheckEMail(const char* text);
    static int CheckPhone(const char* text);
    static int CheckMacText(const char* text);
    static int CheckIDCard(const char* text);

    // "XX-XX-XX-XX-XX-XX" of every network adapter, sorted; empty when unreadable.
    static std::vector<std::string> GetMac();
    static int HashString(const char* text);
    // XORs each byte with (len mod 256) ^ 0xE7: a second call restores the buffer.
    static int Scramble(unsigned char* buffer, int len);
    static std::string DoubleToString(double x);
    static std::string GetHttpHeader(const std::string& block, const char* name);
    static std::vector<int64_t> StringToInt64List(const std::string& text);
    static std::string Int64ListToString(const std::vector<int64_t>& list);
    // count parts summing to total, the larger parts last.
    static std::vector<int> SplitInt(int total, int count);

    // Requires: the output bytes zeroed by the caller; every value 0 or 1.
    static int BitsToBytes(const int* bits, int count, unsigned char* bytes, int lowFirst);
    static int BytesToBits(const unsigned char* bytes, int count, int* bits, int lowFirst);

    static int ReadBE16(const unsigned char* in);
    static int ReadBE24(const unsigned char* in);
    static int ReadBE32(const unsigned char* in);
    static int64_t ReadBE64(const unsigned char* in);
    static void WriteBE16(int value, unsigned char* out);
    static void WriteBE24(int value, unsigned char* out);
    static void WriteBE32(int value, unsigned char* out);
    static void WriteBE64(int64_t value, unsigned char* out);
};

}  // namespace Talvik
