// Reader of the Lua-style text, as stored in database columns and workbook cells.
//
// A table's extent has always been found by counting every brace, those inside quoted
// strings included, and stored texts rely on what that reading accepts. A string that
// holds an unbalanced brace cannot be read that way, so when the counted reading fails
// the table is read once more with its extent taken from the grammar itself. Texts the
// counted reading accepts therefore read exactly as they always did.
#include <cstring>
#include <memory>
#include <string>

#include "framework/foundation/serialize.h"
#include "framework/foundation/serialize_text_detail.h"

namespace Talvik {

namespace {

using text_detail::DecimalValue;
using text_detail::IsBlank;
using text_detail::IsDigit;
using text_detail::IsLeadByte;

enum class Extent {
    kCounted,  // the table ends where its braces balance, quoted ones counted
    kParsed,   // the table ends at the closing brace its items lead to
};

const char* SkipBlanks(const char* p, const char* end) {
    while (p < end && IsBlank(*p))
        ++p;
    return p;
}

// The first byte equal to wanted in [p, end), a lead byte always taken with the byte
// after it; null when there is none, or when a lead byte is the last byte.
const char* FindByte(const char* p, const char* end, char wanted) {
    while (p < end) {
        if (*p == wanted)
            return p;
        if (IsLeadByte(*p)) {
            if (p + 1 >= end)
                return nullptr;
            p += 2;
        } else {
            ++p;
        }
    }
    return nullptr;
}

// p stands on the opening quote. Takes the bytes up to the next quote; false when
// [p, end) ends first.
bool ReadQuoted(const char*& p, const char* end, std::string* out) {
    const char* close = FindByte(p + 1, end, '"');
    if (close == nullptr)
        return false;
    out->assign(p + 1, close);
    p = close + 1;
    return true;
}

// The end (just past the closing brace) of the table that starts at p, found by
// counting braces; null when the text ends first.
const char* CountedEnd(const char* p, const char* end) {
    size_t open = 0;
    while (p < end) {
        const char c = *p;
        if (IsLeadByte(c)) {
            if (p + 1 >= end)
                return nullptr;
            p += 2;
            continue;
        }
        ++p;
        if (c == '{') {
            ++open;
        } else if (c == '}' && --open == 0) {
            return p;
        }
    }
    return nullptr;
}

// The key between "[" and "]": a quoted string or a decimal number.
bool ReadKey(const char*& p, const char* end, std::unique_ptr<Data>* key) {
    const char* start = p;
    const char* stop = FindByte(p, end, ']');
    if (stop == nullptr)
        return false;
    p = stop + 1;
    if (start == stop)
        return false;
    if (*start == '"') {
        if (stop - start < 2 || stop[-1] != '"')
            return false;
        *key = std::make_unique<Data>(std::string(start + 1, stop - 1));
        return true;
    }
    for (const char* q = start; q < stop; ++q) {
        if (!IsDigit(*q) && *q != '.' && *q != '-')
            return false;
    }
    int64_t number = 0;
    if (!DecimalValue(start, stop, &number))
        return false;
    *key = std::make_unique<Data>(number);
    return true;
}

// A number: the digits and minus signs at p, by the decimal conversion; false when
// there are none or the value does not fit.
bool ReadNumber(const char*& p, const char* end, Data* value) {
    const char* start = p;
    while (p < end && (IsDigit(*p) || *p == '-'))
        ++p;
    if (p == start)
        return false;
    int64_t number = 0;
    if (!DecimalValue(start, p, &number))
        return false;
    *value = number;
    return true;
}

bool ReadTable(Data& target, const char*& p, const char* end, int depth, Extent extent);

bool ReadValue(const char*& p, const char* end, int depth, Extent extent, Data* value) {
    if (p >= end)
        return false;
    if (*p == '"') {
        std::string text;
        if (!ReadQuoted(p, end, &text))
            return false;
        *value = text;
        return true;
    }
    if (*p == 'n')
        return false;  // nil has no written form
    if (*p == '{')
        return ReadTable(*value, p, end, depth + 1, extent);
    return ReadNumber(p, end, value);
}

// p stands on "{" and [p, end) is the text the table must lie in. On success p is
// left just past the table.
bool ReadTable(Data& target, const char*& p, const char* end, int depth, Extent extent) {
    if (depth >= SSerialize::kMaxDepth)
        return false;
    if (extent == Extent::kCounted) {
        const char* stop = CountedEnd(p, end);
        if (stop == nullptr)
            return false;
        end = stop;
    }
    if (!target.IsTable())
        target.SetType(DATA_TABLE);
    const char* q = p + 1;
    if (q < end && *q == '}') {
        p = q + 1;
        return true;
    }
    for (;;) {
        if (extent == Extent::kCounted && q >= end)
            break;
        q = SkipBlanks(q, end);
        if (q >= end || *q != '[')
            return false;
        ++q;
        std::unique_ptr<Data> key;
        if (!ReadKey(q, end, &key))
            return false;
        q = SkipBlanks(q, end);
        if (q >= end || *q != '=')
            return false;
        q = SkipBlanks(q + 1, end);
        auto value = std::make_unique<Data>();
        if (!ReadValue(q, end, depth, extent, value.get()))
            return false;
        if (!target.Insert(key.get(), value.get()))
            return false;
        key.release();
        value.release();

        q = SkipBlanks(q, end);
        if (q >= end || (*q != ',' && *q != '}'))
            return false;
        const char separator = *q++;
        if (extent == Extent::kCounted) {
            // The counted reading has always let a second separator follow the first
            // ({[1]=2,} and {[1]=2,,[2]=3} alike); the copy's end closes the table.
            q = SkipBlanks(q, end);
            if (q < end && (*q == ',' || *q == '}'))
                ++q;
            q = SkipBlanks(q, end);
            continue;
        }
        if (separator == '}')
            break;
        q = SkipBlanks(q, end);
        if (q < end && *q == '}') {
            ++q;  // a trailing comma
            break;
        }
    }
    p = extent == Extent::kCounted ? end : q;
    return true;
}

}  // namespace

void SSerialize::SkipSpace(const char** cursor) {
    while (IsBlank(**cursor))
        ++*cursor;
}

bool SSerialize::FromString(Data& target, const char* text) {
    if (text == nullptr || *text == '\0')
        return true;
    const char* end = text + std::strlen(text);
    const char* p = text;
    if (*p == '"') {
        std::string value;
        if (!ReadQuoted(p, end, &value))
            return false;
        target = value;
        return true;
    }
    if (*p == '{')
        return FromString_Table(target, &p);
    return ReadNumber(p, end, &target);
}

// Requires: target is nil (the reader fills a fresh value).
bool SSerialize::FromString_Table(Data& target, const char** cursor, int depth) {
    if (cursor == nullptr || *cursor == nullptr || **cursor != '{')
        return false;
    const char* end = *cursor + std::strlen(*cursor);
    const char* counted = *cursor;
    if (ReadTable(target, counted, end, depth, Extent::kCounted)) {
        *cursor = counted;
        return true;
    }
    Data parsed;
    const char* p = *cursor;
    if (!ReadTable(parsed, p, end, depth, Extent::kParsed))
        return false;
    target = std::move(parsed);
    *cursor = p;
    return true;
}

}  // namespace Talvik
