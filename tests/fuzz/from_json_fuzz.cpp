// Feeds arbitrary bytes to the JSON-style reader. What it accepts must write back to a
// text that reads again; from then on writing and reading must be stable, in the
// compact and the indented form.
//
// The first pass may change a value in two known ways: an empty object reads as nil
// (so an empty table written as {} disappears one level per pass), and the number key
// -5 and the string key "-5" write the same text and merge. Values are compared with
// nil pairs and empty tables pruned, after one settling pass.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "framework/foundation/data.h"
#include "framework/foundation/serialize.h"

namespace {

using Talvik::Data;
using Talvik::SSerialize;

[[noreturn]] void Mismatch(const char* what, const std::string& expected, const std::string& got) {
    std::fprintf(stderr, "%s\nexpected: %s\ngot:      %s\n", what, expected.c_str(), got.c_str());
    std::abort();
}

// The value without nil pairs and without tables that hold nothing else; nil when
// nothing is left.
Data Pruned(const Data& value) {
    if (!value.IsTable())
        return value;
    Data out;
    for (int i = 0; i < value.GetNum(); ++i) {
        Data item = Pruned(*value.GetValue(i));
        if (!item.IsNil())
            out[*value.GetKey(i)] = std::move(item);
    }
    return out;
}

Data ReadBack(const std::string& text, const char* form) {
    Data value;
    if (!SSerialize::FromJson(value, text.c_str()))
        Mismatch(form, text, "(refused)");
    return value;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // The reader takes a NUL-terminated text; an inner NUL simply ends it.
    const std::string text(reinterpret_cast<const char*>(data), size);
    Data value;
    if (!SSerialize::FromJson(value, text.c_str()))
        return 0;

    const Data settled = Pruned(ReadBack(SSerialize::ToJson(value), "compact text refused"));
    const std::string written = SSerialize::ToJson(settled);
    const std::string rewritten =
        SSerialize::ToJson(Pruned(ReadBack(written, "settled text refused")));
    if (rewritten != written)
        Mismatch("compact text changed", written, rewritten);

    if (settled.IsNil())
        return 0;
    const std::string indented = SSerialize::ToJsonPretty(settled);
    const std::string fromIndented =
        SSerialize::ToJson(Pruned(ReadBack(indented, "indented text refused")));
    if (fromIndented != written)
        Mismatch("indented text changed", written, fromIndented);
    return 0;
}
