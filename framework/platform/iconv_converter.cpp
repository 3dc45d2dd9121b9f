/*
 * Converts text with iconv, growing the output as needed and putting a replacement in place of
 * each input sequence iconv rejects. How much input a rejection skips comes from the caller's
 * InvalidSpan, such as Utf8SequenceSpan, or else from the width of one unit of the source
 * encoding.
 */
#include "framework/platform/iconv_converter.h"

#include <iconv.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string_view>

namespace Talvik::platform {

namespace {

// Width of one input unit of the source encoding: wide encodings skip a whole unit.
size_t UnitSize(const char* from) {
    // Names are compared exactly as written, so a lower-case or differently spelled wide encoding
    // counts as one byte wide.
    std::string_view f(from);
    if (f == "WCHAR_T" || f == "UTF-32LE" || f == "UTF-32" || f == "UCS-4LE")
        return 4;
    if (f == "UTF-16LE" || f == "UTF-16" || f == "UCS-2LE")
        return 2;
    return 1;
}

}  // namespace

std::size_t Utf8SequenceSpan(std::string_view rest) {
    if (rest.empty())
        return 1;
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(rest[i]); };
    const unsigned char lead = byte(0);
    // Continuation bytes after the lead, and the narrower range of the first one that
    // rules out overlong forms, surrogates and values past U+10FFFF.
    std::size_t need = 0;
    unsigned char lo = 0x80;
    unsigned char hi = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        need = 1;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        need = 2;
        if (lead == 0xE0)
            lo = 0xA0;
        if (lead == 0xED)
            hi = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        need = 3;
        if (lead == 0xF0)
            lo = 0x90;
        if (lead == 0xF4)
            hi = 0x8F;
    } else {
        // Continuation bytes, C0, C1 and F5 to FF start no sequence.
        return 1;
    }
    // Example: E2 82 AC spans 3; a truncated E2 82 at the end spans 2; E0 80 fails E0's narrower
    // range (A0 to BF) and spans 1.
    std::size_t i = 1;
    if (i < rest.size() && byte(i) >= lo && byte(i) <= hi) {
        ++i;
        while (i <= need && i < rest.size() && byte(i) >= 0x80 && byte(i) <= 0xBF)
            ++i;
    }
    return i;
}

std::string IconvConvert(std::string_view input, const char* to, const char* from,
                         std::string_view replacement, bool* ok, InvalidSpan span) {
    IconvHandle cd(to, from);
    if (!cd.valid()) {
        if (ok != nullptr)
            *ok = false;
        return {};
    }
    if (ok != nullptr)
        *ok = true;
    const size_t unit = UnitSize(from);

    std::string out;
    // Four output bytes per input byte, plus slack, covers most conversions in one pass, and E2BIG
    // below doubles the buffer otherwise. Example: 10 input bytes start with 56.
    out.resize(input.size() * 4 + 16);
    char* in = const_cast<char*>(input.data());
    size_t inLeft = input.size();
    char* dst = out.data();
    size_t outLeft = out.size();

    while (inLeft > 0) {
        const size_t r = iconv(cd.get(), &in, &inLeft, &dst, &outLeft);
        if (r != static_cast<size_t>(-1))
            break;
        if (errno == E2BIG) {
            const size_t used = static_cast<size_t>(dst - out.data());
            out.resize(out.size() * 2);
            // Resizing may move the buffer, so dst is rebuilt from the count of bytes already
            // written.
            dst = out.data() + used;
            outLeft = out.size() - used;
            continue;
        }
        // EILSEQ or EINVAL (a truncated sequence at the end): replace and go on.
        const size_t wanted = span != nullptr ? span(std::string_view(in, inLeft)) : unit;
        // Clamped to at least 1 so the loop always advances, and to inLeft so it never passes the
        // end: a 4-byte unit with 2 bytes left skips 2.
        const size_t skip = std::min(std::max<size_t>(wanted, 1), inLeft);
        in += skip;
        inLeft -= skip;
        if (outLeft < replacement.size()) {
            const size_t used = static_cast<size_t>(dst - out.data());
            out.resize(out.size() * 2 + replacement.size());
            dst = out.data() + used;
            outLeft = out.size() - used;
        }
        std::memcpy(dst, replacement.data(), replacement.size());
        dst += replacement.size();
        outLeft -= replacement.size();
    }
    // Drops the unused tail of the buffer.
    out.resize(static_cast<size_t>(dst - out.data()));
    return out;
}

}  // namespace Talvik::platform
