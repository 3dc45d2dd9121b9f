/*
 * Converts between the program's GBK text and what the ODBC drivers use: UTF-8 for statements and
 * names, and host-order UTF-16 for column values. Pure ASCII is returned unchanged, and any other
 * text goes through IconvConvert with '?' for characters that do not map.
 */
#include "framework/platform/odbc_text.h"

#include "framework/platform/iconv_converter.h"

namespace Talvik::platform {

namespace {

#if __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
// The UTF-16 variant that matches the host byte order, so char16_t units can be handed to iconv as
// raw bytes.
constexpr const char* kWide = "UTF-16LE";
#else
constexpr const char* kWide = "UTF-16BE";
#endif

// A character with no form on the other side becomes '?', as the Windows converters do.
constexpr std::string_view kReplacement = "?";

bool IsAscii(std::string_view text) {
    for (char c : text) {
        if (static_cast<unsigned char>(c) >= 0x80)
            return false;
    }
    return true;
}

}  // namespace

std::string GbkToOdbc(std::string_view gbk) {
    if (IsAscii(gbk))
        return std::string(gbk);
    return IconvConvert(gbk, "UTF-8", "CP936", kReplacement);
}

std::string OdbcToGbk(std::string_view utf8) {
    if (IsAscii(utf8))
        return std::string(utf8);
    return IconvConvert(utf8, "CP936", "UTF-8", kReplacement, nullptr, Utf8SequenceSpan);
}

// Copies units below 0x80 straight into the resized string. At the first wider unit it drops that
// work and converts the whole input through iconv.
void OdbcWideToGbk(const char16_t* wide, std::size_t units, std::string* gbk) {
    gbk->resize(units);
    char* out = gbk->data();
    for (size_t i = 0; i < units; ++i) {
        if (wide[i] >= 0x80) {
            const std::string_view bytes(reinterpret_cast<const char*>(wide), units * 2);
            *gbk = IconvConvert(bytes, "CP936", kWide, kReplacement);
            return;
        }
        out[i] = static_cast<char>(wide[i]);
    }
}

}  // namespace Talvik::platform
