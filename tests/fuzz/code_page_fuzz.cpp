// Arbitrary bytes through every code-page conversion, read as narrow text and as wide
// units. No result holds a NUL; UTF-8 results are well formed and wide results hold only
// Unicode scalar values; the direct conversions equal the way through wide text; well-formed
// UTF-8 survives the trip through wide text; and GBK made from any text converts to UTF-8
// or wide text and back to the same bytes.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <string>
#include <string_view>

#include "framework/foundation/code_page.h"

namespace {

using Talvik::AnsiToUtf8;
using Talvik::AnsiToWide;
using Talvik::Utf8ToAnsi;
using Talvik::Utf8ToWide;
using Talvik::WideToAnsi;
using Talvik::WideToUtf8;

[[noreturn]] void Fail(const char* what) {
    std::fprintf(stderr, "%s\n", what);
    std::abort();
}

bool IsScalar(wchar_t c) {
    const auto value = static_cast<long long>(c);
    return value >= 0 && value <= 0x10FFFF && !(value >= 0xD800 && value <= 0xDFFF);
}

// Well-formed UTF-8: no overlong form, no surrogate, nothing past U+10FFFF.
bool IsUtf8(std::string_view text) {
    size_t i = 0;
    while (i < text.size()) {
        const auto lead = static_cast<unsigned char>(text[i]);
        size_t need = 0;
        unsigned char lo = 0x80, hi = 0xBF;
        if (lead < 0x80) {
            ++i;
            continue;
        } else if (lead >= 0xC2 && lead <= 0xDF) {
            need = 1;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            need = 2;
            lo = lead == 0xE0 ? 0xA0 : 0x80;
            hi = lead == 0xED ? 0x9F : 0xBF;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            need = 3;
            lo = lead == 0xF0 ? 0x90 : 0x80;
            hi = lead == 0xF4 ? 0x8F : 0xBF;
        } else {
            return false;
        }
        if (text.size() - i <= need)
            return false;
        for (size_t k = 1; k <= need; ++k) {
            const auto c = static_cast<unsigned char>(text[i + k]);
            if (k == 1 ? (c < lo || c > hi) : (c < 0x80 || c > 0xBF))
                return false;
        }
        i += need + 1;
    }
    return true;
}

void CheckNarrow(const std::string& text) {
    if (text.find('\0') != std::string::npos)
        Fail("a narrow result holds a NUL");
}

void CheckUtf8(const std::string& text) {
    CheckNarrow(text);
    if (!IsUtf8(text))
        Fail("a UTF-8 result is not well formed");
}

void CheckWide(const std::wstring& text, size_t inputBytes) {
    if (text.size() > inputBytes)
        Fail("a wide result has more characters than its input had bytes");
    for (wchar_t c : text) {
        if (c == L'\0' || !IsScalar(c))
            Fail("a wide result holds a NUL or a value that is no character");
    }
}

void CheckText(const char* text) {
    const size_t length = std::strlen(text);

    // As UTF-8.
    const std::string ansi = Utf8ToAnsi(text);
    CheckNarrow(ansi);
    const std::wstring wide = Utf8ToWide(text);
    CheckWide(wide, length);
    if (WideToAnsi(wide.c_str()) != ansi)
        Fail("Utf8ToAnsi differs from the way through wide text");
    const std::string utf8 = WideToUtf8(wide.c_str());
    CheckUtf8(utf8);
    if (IsUtf8(std::string_view(text, length)) && utf8 != text)
        Fail("well-formed UTF-8 changed on its way through wide text");

    // GBK made from it converts back to itself.
    const std::string ansiUtf8 = AnsiToUtf8(ansi.c_str());
    CheckUtf8(ansiUtf8);
    if (Utf8ToAnsi(ansiUtf8.c_str()) != ansi)
        Fail("GBK made from text changed on its way through UTF-8");
    if (WideToAnsi(AnsiToWide(ansi.c_str()).c_str()) != ansi)
        Fail("GBK made from text changed on its way through wide text");

    // As GBK.
    const std::string fromAnsi = AnsiToUtf8(text);
    CheckUtf8(fromAnsi);
    const std::wstring wideFromAnsi = AnsiToWide(text);
    CheckWide(wideFromAnsi, length);
    if (WideToUtf8(wideFromAnsi.c_str()) != fromAnsi)
        Fail("AnsiToUtf8 differs from the way through wide text");
    if (Utf8ToWide(fromAnsi.c_str()) != wideFromAnsi)
        Fail("AnsiToUtf8 and AnsiToWide give different characters");
}

// The bytes as wide units: any value, surrogates and values past U+10FFFF included.
void CheckWideUnits(const uint8_t* data, size_t size) {
    std::wstring units(size / sizeof(wchar_t), L'\0');
    std::memcpy(units.data(), data, units.size() * sizeof(wchar_t));
    units.resize(std::wcslen(units.c_str()));

    std::wstring expected = units;
    for (wchar_t& c : expected) {
        if (!IsScalar(c))
            c = 0xFFFD;
    }
    const std::string utf8 = WideToUtf8(units.c_str());
    CheckUtf8(utf8);
    if (Utf8ToWide(utf8.c_str()) != expected)
        Fail("wide text changed on its way through UTF-8");

    const std::string ansi = WideToAnsi(units.c_str());
    CheckNarrow(ansi);
    if (Utf8ToAnsi(utf8.c_str()) != ansi)
        Fail("WideToAnsi differs from the way through UTF-8");
    if (WideToAnsi(AnsiToWide(ansi.c_str()).c_str()) != ansi)
        Fail("GBK made from wide text changed on its way back");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // The converters take NUL-terminated text; an inner NUL simply ends it.
    const std::string text(reinterpret_cast<const char*>(data), size);
    CheckText(text.c_str());
    CheckWideUnits(data, size);
    return 0;
}
