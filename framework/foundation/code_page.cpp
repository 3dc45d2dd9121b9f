#include "framework/foundation/code_page.h"

#include <bit>
#include <cstddef>
#include <cstring>
#include <cwchar>
#include <string_view>

#include "framework/platform/iconv_converter.h"

namespace Talvik {

namespace {

constexpr const char* kAnsi = "CP936";
constexpr const char* kUtf8 = "UTF-8";
constexpr const char* kWide = "WCHAR_T";
// Wide text is written as UTF-32 in the host's byte order, the same bytes as wchar_t here:
// iconv's WCHAR_T passes on whatever its UTF-8 reader decodes, values past U+10FFFF from
// the old five- and six-byte forms included, where UTF-32 refuses them as invalid, so they
// are replaced like any other ill-formed sequence.
static_assert(sizeof(wchar_t) == 4, "wide text is UTF-32");
constexpr const char* kWideOut =
    std::endian::native == std::endian::little ? "UTF-32LE" : "UTF-32BE";

// What the Windows converters put in place of what they cannot convert: the code
// page's default character '?' for GBK (both ways), U+FFFD for UTF-8 and wide text.
constexpr std::string_view kAnsiReplacement = "?";
constexpr std::string_view kUtf8Replacement = "\xEF\xBF\xBD";
constexpr wchar_t kWideReplacement = 0xFFFD;
constexpr wchar_t kWideQuestion = L'?';

std::string_view WideBytes(const wchar_t& c) {
    return std::string_view(reinterpret_cast<const char*>(&c), sizeof(wchar_t));
}

// A GBK lead byte followed by a byte of the trail range is one character even when
// the pair is not mapped (the user-defined areas): it is replaced as a whole, so its
// trail byte is never read as the lead of a new pair.
std::size_t GbkSequenceSpan(std::string_view rest) {
    if (rest.size() < 2)
        return 1;
    const auto lead = static_cast<unsigned char>(rest[0]);
    const auto trail = static_cast<unsigned char>(rest[1]);
    const bool isLead = lead >= 0x81 && lead <= 0xFE;
    const bool isTrail = trail >= 0x40 && trail <= 0xFE && trail != 0x7F;
    return isLead && isTrail ? 2 : 1;
}

std::string_view NarrowInput(const char* text) {
    return text == nullptr ? std::string_view() : std::string_view(text);
}

// Wide text as bytes for iconv. A wchar_t that is no Unicode scalar value (a surrogate,
// a negative value or one past U+10FFFF) is made U+FFFD first: iconv would write some
// of them as bytes that are not UTF-8.
std::string WideInput(const wchar_t* text) {
    if (text == nullptr)
        return {};
    const std::size_t length = std::wcslen(text);
    std::wstring units(text, length);
    for (wchar_t& c : units) {
        const auto value = static_cast<long long>(c);
        if (value < 0 || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) {
            c = kWideReplacement;
        }
    }
    return std::string(reinterpret_cast<const char*>(units.data()), length * sizeof(wchar_t));
}

std::wstring WideOutput(const std::string& bytes) {
    std::wstring out(bytes.size() / sizeof(wchar_t), L'\0');
    std::memcpy(out.data(), bytes.data(), out.size() * sizeof(wchar_t));
    return out;
}

}  // namespace

// The two-step forms convert directly: the replacements above make the result the same
// as passing through wide text, without the second pass.
std::string Utf8ToAnsi(const char* utf8) {
    return platform::IconvConvert(NarrowInput(utf8), kAnsi, kUtf8, kAnsiReplacement, nullptr,
                                  platform::Utf8SequenceSpan);
}

std::string AnsiToUtf8(const char* ansi) {
    return platform::IconvConvert(NarrowInput(ansi), kUtf8, kAnsi, kAnsiReplacement, nullptr,
                                  GbkSequenceSpan);
}

std::wstring Utf8ToWide(const char* utf8) {
    return WideOutput(platform::IconvConvert(NarrowInput(utf8), kWideOut, kUtf8,
                                             WideBytes(kWideReplacement), nullptr,
                                             platform::Utf8SequenceSpan));
}

std::wstring AnsiToWide(const char* ansi) {
    return WideOutput(platform::IconvConvert(NarrowInput(ansi), kWideOut, kAnsi,
                                             WideBytes(kWideQuestion), nullptr, GbkSequenceSpan));
}

std::string WideToAnsi(const wchar_t* wide) {
    return platform::IconvConvert(WideInput(wide), kAnsi, kWide, kAnsiReplacement);
}

std::string WideToUtf8(const wchar_t* wide) {
    return platform::IconvConvert(WideInput(wide), kUtf8, kWide, kUtf8Replacement);
}

}  // namespace Talvik
