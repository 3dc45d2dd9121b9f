/*
 * Turns the text of worksheet and shared string parts into GBK. DecodeEscapes undoes the _xHHHH_
 * escapes of raw XML text into UTF-8, CollectStringItem gathers the text runs of one string item
 * through it, and Utf8ToGbk converts the result with iconv, describing the first character iconv
 * refuses. ReadSharedStrings drives these over the <sst> table and keeps one entry per <si> even
 * when decoding or conversion fails, recording each failure by index so that only the cells using
 * a bad string fail. LocalName strips namespace prefixes, so elements match whatever prefix the
 * writer chose.
 */
#include "framework/platform/xlsm_text.h"

#include <tinyxml2.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace Talvik::platform {

namespace {

int HexValue(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// The code unit of an escape `_xHHHH_` at text[at], or -1.
int EscapeAt(std::string_view text, size_t at) {
    // An escape is exactly seven characters, "_x", four hex digits and "_": "_x000D_" gives 13;
    // anything shorter or malformed is not an escape.
    if (at + 7 > text.size() || text[at] != '_' || text[at + 1] != 'x' || text[at + 6] != '_')
        return -1;
    int value = 0;
    for (size_t i = at + 2; i < at + 6; ++i) {
        const int digit = HexValue(text[i]);
        if (digit < 0)
            return -1;
        value = value * 16 + digit;
    }
    return value;
}

// Encodes one code point as 1 to 4 UTF-8 bytes: U+00E9 becomes 0xC3 0xA9. DecodeEscapes passes at
// most 0x10FFFF.
void AppendUtf8(uint32_t cp, std::string* out) {
    if (cp < 0x80) {
        out->push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
        out->push_back(static_cast<char>(0xC0 | (cp >> 6)));
        out->push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
        out->push_back(static_cast<char>(0xE0 | (cp >> 12)));
        out->push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out->push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
        out->push_back(static_cast<char>(0xF0 | (cp >> 18)));
        out->push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
        out->push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out->push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
}

bool IsAscii(std::string_view text) {
    for (const char c : text) {
        if (static_cast<unsigned char>(c) >= 0x80)
            return false;
    }
    return true;
}

// Describes the character at the start of `rest`, which iconv refused.
std::string DescribeRefused(std::string_view rest) {
    const size_t span = Utf8SequenceSpan(rest);
    const auto byte = [&](size_t i) { return static_cast<unsigned char>(rest[i]); };
    const unsigned char lead = rest.empty() ? 0 : byte(0);
    // need is the length the lead byte announces; when the byte is not a valid lead, or need
    // disagrees with span, the raw byte is shown instead of a code point.
    const size_t need = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC2 ? 2 : 0;
    char buffer[64];
    if (need == 0 || span != need) {
        std::snprintf(buffer, sizeof buffer, "bytes that are not UTF-8 (0x%02X)", lead);
        return buffer;
    }
    // The lead byte keeps its low 7 - need bits (mask 0x1F for two bytes). Example 0xC3 0xA9: 3,
    // then (3 << 6) | 0x29 = 0xE9, reported as "U+00E9".
    uint32_t cp = lead & (0xFF >> (need + 1));
    for (size_t i = 1; i < need; ++i)
        cp = (cp << 6) | (byte(i) & 0x3F);
    std::snprintf(buffer, sizeof buffer, "U+%04X, which has no GBK form", cp);
    return buffer;
}

}  // namespace

Utf8ToGbk::Utf8ToGbk() : cd_("CP936", "UTF-8") {}

bool Utf8ToGbk::Convert(std::string_view utf8, std::string* out, std::string* problem) {
    // Pure ASCII is the same in GBK, so it is copied without iconv, which also works when no
    // converter is available.
    if (IsAscii(utf8)) {
        out->append(utf8);
        return true;
    }
    if (!cd_.valid()) {
        *problem = "no UTF-8 to GBK converter on this system";
        return false;
    }
    // Output is appended after what out already holds; start marks where this text begins, so a
    // failure can cut back to it.
    const size_t start = out->size();
    // GBK never takes more bytes than UTF-8 for the characters it has.
    out->resize(start + utf8.size() + 8);
    char* in = const_cast<char*>(utf8.data());
    size_t in_left = utf8.size();
    char* dst = out->data() + start;
    size_t out_left = out->size() - start;
    while (in_left > 0) {
        // Success ends the loop; on failure errno tells whether only the output room ran out.
        if (iconv(cd_.get(), &in, &in_left, &dst, &out_left) != static_cast<size_t>(-1))
            break;
        if (errno == E2BIG) {
            // Resizing can move the buffer, so the write position is kept as an offset and rebuilt
            // from it.
            const size_t used = static_cast<size_t>(dst - out->data());
            out->resize(out->size() * 2);
            dst = out->data() + used;
            out_left = out->size() - used;
            continue;
        }
        *problem = DescribeRefused(std::string_view(in, in_left));
        // Resets the converter's state before the next call, since cd_ is reused.
        iconv(cd_.get(), nullptr, nullptr, nullptr, nullptr);
        // Drops the partial output, leaving out as it was before the call.
        out->resize(start);
        return false;
    }
    out->resize(static_cast<size_t>(dst - out->data()));
    return true;
}

bool DecodeEscapes(std::string_view text, std::string* out) {
    size_t done = 0;
    // Text between escapes is copied as is; a "_x" that does not start a valid escape is passed
    // over by two characters and stays in the output. Example: "A_x0042_" gives "AB".
    for (size_t at = text.find("_x"); at != std::string_view::npos; at = text.find("_x", at)) {
        int unit = EscapeAt(text, at);
        if (unit < 0) {
            at += 2;
            continue;
        }
        out->append(text.substr(done, at - done));
        at += 7;
        uint32_t cp = static_cast<uint32_t>(unit);
        // A high surrogate joins with a low surrogate escape right after it: "_xD83D__xDE00_"
        // gives 0x1F600 and consumes both escapes.
        if (cp >= 0xD800 && cp <= 0xDBFF) {
            const int low = EscapeAt(text, at);
            if (low >= 0xDC00 && low <= 0xDFFF) {
                cp = 0x10000 + ((cp - 0xD800) << 10) + (static_cast<uint32_t>(low) - 0xDC00);
                at += 7;
            } else {
                cp = 0xFFFD;  // a lone surrogate: no character, and no GBK form
            }
        } else if (cp >= 0xDC00 && cp <= 0xDFFF) {
            cp = 0xFFFD;
        }
        // An escaped NUL fails the whole text; out may then hold part of it, which the callers
        // discard.
        if (cp == 0)
            return false;
        AppendUtf8(cp, out);
        done = at;
    }
    out->append(text.substr(done));
    return true;
}

// "x:sheetData" gives "sheetData"; a name without a colon is returned whole.
std::string_view LocalName(const tinyxml2::XMLElement* element) {
    std::string_view name(element->Name());
    const size_t colon = name.rfind(':');
    return colon == std::string_view::npos ? name : name.substr(colon + 1);
}

bool CollectStringItem(const tinyxml2::XMLElement* item, std::string* utf8) {
    for (const tinyxml2::XMLElement* part = item->FirstChildElement(); part != nullptr;
         part = part->NextSiblingElement()) {
        const std::string_view name = LocalName(part);
        const tinyxml2::XMLElement* t = nullptr;
        // Text comes from direct <t> children and from the first <t> of each run <r>, appended in
        // document order.
        if (name == "t") {
            t = part;
        } else if (name == "r") {
            for (t = part->FirstChildElement(); t != nullptr && LocalName(t) != "t";
                 t = t->NextSiblingElement()) {
            }
        }
        // Anything else (phonetic runs <rPh>, <phoneticPr>) is not part of the value.
        if (t == nullptr)
            continue;
        const char* text = t->GetText();
        // GetText gives null for an empty <t>, which adds nothing.
        if (text != nullptr && !DecodeEscapes(text, utf8))
            return false;
    }
    return true;
}

bool ReadSharedStrings(const tinyxml2::XMLElement* root, Utf8ToGbk* converter,
                       SharedStrings* strings, std::string* error) {
    if (root == nullptr || LocalName(root) != "sst") {
        *error = "the shared strings part has no <sst> table";
        return false;
    }
    std::string utf8;
    std::string problem;
    for (const tinyxml2::XMLElement* item = root->FirstChildElement(); item != nullptr;
         item = item->NextSiblingElement()) {
        if (LocalName(item) != "si")
            continue;
        utf8.clear();
        // An entry is added for every <si> before it is decoded, even when decoding fails, so
        // entry i always matches shared string index i.
        strings->texts.emplace_back();
        if (!CollectStringItem(item, &utf8)) {
            // Failures are recorded rather than returned, so problems stays in ascending index
            // order and only cells that use the string fail.
            strings->problems.emplace_back(strings->texts.size() - 1, "a NUL character");
        } else if (!converter->Convert(utf8, &strings->texts.back(), &problem)) {
            strings->problems.emplace_back(strings->texts.size() - 1, problem);
        }
    }
    // Only a missing <sst> root is an error here.
    return true;
}

}  // namespace Talvik::platform
