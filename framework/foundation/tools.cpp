/*
 * Implements the general helpers of Tools: bounded random integers drawn from Talvik::rand, checks
 * of account names, e-mail addresses, phone numbers, MAC text and identity numbers, the machine's
 * adapter addresses, and conversions between numbers, number lists and text. The checks answer 1
 * or 0. RandomInt, Char_Number and CheckEMail hand bad arguments to SASSERT of the PrintSys
 * singleton.
 */
#include "framework/foundation/tools.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "framework/foundation/print_sys.h"
#include "framework/foundation/random.h"
#include "framework/foundation/singleton.h"
#include "framework/platform/network_adapters.h"

namespace Talvik {

namespace {

// One draw covers 0 to 32767; two draws combine into 0 to 327,679,999.
constexpr int64_t kOneDrawMax = 0x7FFF;
constexpr int64_t kTwoDrawMax = 0x1387FFFF;

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}
bool IsLetter(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

// Every character of text[begin, end) is a letter or '_'.
bool LettersOrUnderscore(const char* text, size_t begin, size_t end) {
    for (size_t i = begin; i < end; ++i) {
        if (!IsLetter(text[i]) && text[i] != '_')
            return false;
    }
    return true;
}

}  // namespace

int Tools::RandomInt(int a, int b) {
    if (a > b)
        SSingleton<PrintSys>::Instance()->SASSERT("Tools::RandomInt 参数错误:a>b");
    // The count is taken in 64 bits, so a = INT_MIN and b = INT_MAX give 2^32 instead of wrapping.
    const int64_t n = int64_t{b} - a + 1;
    // For a = 1 and b = 6, n is 6 and one draw gives 1 + rand() % 6.
    if (n <= kOneDrawMax)
        return static_cast<int>(a + Talvik::rand() % n);
    if (n > kTwoDrawMax)
        SSingleton<PrintSys>::Instance()->SASSERT("Tools::RandomInt 越界");
    const int64_t r1 = Talvik::rand();
    const int64_t r2 = Talvik::rand();
    // r1 scaled by 10000 gives the high part and r2 % 10000 the low four decimal digits, covering
    // 0 to kTwoDrawMax before the reduction by n.
    return static_cast<int>(a + (r1 * 10000 + r2 % 10000) % n);
}

int Tools::Char_Number(const char* text) {
    if (text == nullptr) {
        SSingleton<PrintSys>::Instance()->SASSERT("Tools::Char_Number 参数错误:pStr==NULL");
    }
    for (const char* p = text; *p != 0; ++p) {
        if (!IsDigit(*p) && !IsLetter(*p))
            return 0;
    }
    return 1;
}

int Tools::CheckEMail(const char* text) {
    if (text == nullptr) {
        SSingleton<PrintSys>::Instance()->SASSERT("Tools::CheckEMail 参数错误:pStr==NULL");
    }
    const size_t length = std::strlen(text);
    const char* atPtr = std::strchr(text, '@');
    const char* dotPtr = std::strchr(text, '.');
    if (atPtr == nullptr || dotPtr == nullptr)
        return 0;
    const size_t at = static_cast<size_t>(atPtr - text);
    const size_t dot = static_cast<size_t>(dotPtr - text);
    // The first '@' needs text on both sides and must come before the first '.', which may not
    // start or end the text.
    if (at == 0 || at == length - 1 || dot == 0 || dot == length - 1 || at > dot)
        return 0;
    const bool ok = LettersOrUnderscore(text, 0, at) && LettersOrUnderscore(text, at + 1, dot) &&
                    LettersOrUnderscore(text, dot + 1, length);
    return ok ? 1 : 0;
}

// The callers never pass null to the next three; a null reads as a failed check.
int Tools::CheckPhone(const char* text) {
    if (text == nullptr || std::strlen(text) != 11)
        return 0;
    return std::all_of(text, text + 11, IsDigit) ? 1 : 0;
}

int Tools::CheckMacText(const char* text) {
    return text != nullptr && std::strlen(text) == 17 ? 1 : 0;
}

int Tools::CheckIDCard(const char* text) {
    if (text == nullptr)
        return 0;
    const size_t length = std::strlen(text);
    // Fifteen characters pass unchecked; only 18-character numbers carry a check character.
    if (length == 15)
        return 1;
    if (length != 18)
        return 0;
    // ISO 7064 MOD 11-2 over the first 17 digits.
    static constexpr int kWeights[17] = {7, 9, 10, 5, 8, 4, 2, 1, 6, 3, 7, 9, 10, 5, 8, 4, 2};
    static constexpr char kCheck[11] = {'1', '0', 'X', '9', '8', '7', '6', '5', '4', '3', '2'};
    int sum = 0;
    for (int i = 0; i < 17; ++i) {
        if (!IsDigit(text[i]))
            return 0;
        sum += (text[i] - '0') * kWeights[i];
    }
    // Seventeen zero digits give sum 0 and mod 0, so the last character must be '1'; remainder 2
    // accepts 'X' in either case.
    const int mod = sum % 11;
    const char last = text[17];
    if (mod == 2)
        return last == 'X' || last == 'x' ? 1 : 0;
    return last == kCheck[mod] ? 1 : 0;
}

std::vector<std::string> Tools::GetMac() {
    std::vector<std::string> result;
    std::vector<platform::HardwareAddress> addresses;
    if (!platform::ReadHardwareAddresses(&addresses))
        return result;
    for (const platform::HardwareAddress& a : addresses) {
        char text[100];
        std::snprintf(text, sizeof(text), "%02X-%02X-%02X-%02X-%02X-%02X", a[0], a[1], a[2], a[3],
                      a[4], a[5]);
        result.emplace_back(text);
    }
    // Sorting gives the same order whatever order the adapters were read in.
    std::sort(result.begin(), result.end());
    return result;
}

std::string Tools::DoubleToString(double x) {
    char text[50] = {};
    // %lg keeps six significant digits and picks fixed or exponent form: 0.1 gives "0.1",
    // 1234567.0 gives "1.23457e+06".
    std::snprintf(text, sizeof(text), "%lg", x);
    return text;
}

std::string Tools::GetHttpHeader(const std::string& block, const char* name) {
    if (name == nullptr)
        return {};
    const std::string key = std::string(name) + ": ";
    // The first match anywhere in the block counts, case-sensitive and with exactly one space
    // after the colon; a missing name or closing CRLF gives an empty string.
    const size_t start = block.find(key);
    if (start == std::string::npos)
        return {};
    const size_t valueStart = start + key.size();
    const size_t end = block.find("\r\n", valueStart);
    if (end == std::string::npos)
        return {};
    return block.substr(valueStart, end - valueStart);
}

std::vector<int64_t> Tools::StringToInt64List(const std::string& text) {
    std::vector<int64_t> list;
    std::string item;
    // strtoll reads as the list's numbers are read: leading blanks, a sign, the digits
    // up to the first other character, 0 without digits, the nearest limit past range.
    const auto flush = [&] {
        list.push_back(static_cast<int64_t>(std::strtoll(item.c_str(), nullptr, 10)));
        item.clear();
    };
    for (const char c : text) {
        if (c == ',') {
            flush();
        } else {
            item += c;
        }
    }
    // An empty piece between commas still flushes as 0, but a trailing one does not: "1,,2" gives
    // {1, 0, 2} and "1,2," gives {1, 2}.
    if (!item.empty())
        flush();
    return list;
}

std::string Tools::Int64ListToString(const std::vector<int64_t>& list) {
    std::string text;
    // StringToInt64List reads back every list written here, the empty list included.
    for (size_t i = 0; i < list.size(); ++i) {
        if (i != 0)
            text += ',';
        text += std::to_string(list[i]);
    }
    return text;
}

std::vector<int> Tools::SplitInt(int total, int count) {
    std::vector<int> parts;
    if (count > 0)
        parts.reserve(static_cast<size_t>(count));
    while (count > 0) {
        // Each part is the remaining total over the remaining count, so the rounding surplus moves
        // to later parts: 10 into 3 gives 3, 3 and 4. A count of 0 or less gives no parts.
        const int part = total / count;
        parts.push_back(part);
        total -= part;
        --count;
    }
    return parts;
}

}  // namespace Talvik
