// Feeds arbitrary bytes to the Lua-style reader. What it accepts must write back to a
// text that reads again to the same value, in the compact and the indented form.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "framework/foundation/data.h"
#include "framework/foundation/serialize.h"

namespace {

[[noreturn]] void Mismatch(const char* what, const std::string& expected, const std::string& got) {
    std::fprintf(stderr, "%s\nexpected: %s\ngot:      %s\n", what, expected.c_str(), got.c_str());
    std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using Talvik::Data;
    using Talvik::SSerialize;
    // The reader takes a NUL-terminated text; an inner NUL simply ends it.
    const std::string text(reinterpret_cast<const char*>(data), size);
    Data value;
    if (!SSerialize::FromString(value, text.c_str()) || value.IsNil())
        return 0;

    const std::string written = SSerialize::ToString(value);
    Data again;
    if (!SSerialize::FromString(again, written.c_str()))
        Mismatch("compact text refused", written, "");
    const std::string rewritten = SSerialize::ToString(again);
    if (rewritten != written)
        Mismatch("compact text changed", written, rewritten);

    const std::string indented = SSerialize::ToStringPretty(value);
    Data fromIndented;
    if (!SSerialize::FromString(fromIndented, indented.c_str())) {
        Mismatch("indented text refused", indented, "");
    }
    const std::string fromIndentedText = SSerialize::ToString(fromIndented);
    if (fromIndentedText != written)
        Mismatch("indented text changed", written, fromIndentedText);
    return 0;
}
