// Readers of the JSON-style text (back-office requests and replies) and of the
// name=number lists of the hero attributes. Both take text from outside, so they bound
// their nesting and refuse numbers that do not fit rather than wrap them.
#include <locale.h>
#include <clocale>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>

#include "framework/foundation/serialize.h"
#include "framework/foundation/serialize_text_detail.h"

namespace Talvik {

namespace {

using text_detail::DecimalValue;
using text_detail::IsBlank;
using text_detail::IsDigit;

// Reads the run of digits, "." and "-" at the cursor and moves past it. False when its
// value lies outside the signed 64-bit range; *out is then the nearest bound.
bool ReadJsonNumberChecked(const char** cursor, int64_t* out) {
    const char* start = *cursor;
    const char* p = start;
    while (IsDigit(*p) || *p == '.' || *p == '-')
        ++p;
    *cursor = p;
    if (DecimalValue(start, p, out))
        return true;
    *out = *start == '-' ? INT64_MIN : INT64_MAX;
    return false;
}

bool AllDigits(const std::string& text) {
    for (char c : text) {
        if (!IsDigit(c))
            return false;
    }
    return true;
}

// What a deep copy of a freshly read object would give: its pairs with nil values
// (left by empty nested objects) are dropped. Deeper levels were copied into it
// already. Moves instead of copying, so reading stays linear in the text.
Data WithoutNilPairs(Data&& value) {
    if (!value.IsTable())
        return std::move(value);
    const int n = value.GetNum();
    int kept = 0;
    for (int i = 0; i < n; ++i) {
        if (!value.GetValue(i)->IsNil())
            ++kept;
    }
    if (kept == n)
        return std::move(value);
    Data pruned;
    pruned.SetType(DATA_TABLE);
    pruned.Reserve(static_cast<size_t>(kept));
    for (int i = 0; i < n; ++i) {
        Data* item = value.GetValue(i);
        if (item->IsNil())
            continue;
        pruned.AppendUnchecked(new Data(std::move(*value.GetKey(i))), new Data(std::move(*item)));
    }
    return pruned;
}

// The longest start of [p, end) that reads as a decimal floating-point number: an
// optional sign, digits with an optional decimal point, an optional exponent.
size_t FloatLength(const char* p, const char* end) {
    const char* q = p;
    if (q < end && (*q == '+' || *q == '-'))
        ++q;
    size_t digits = 0;
    while (q < end && IsDigit(*q))
        ++q, ++digits;
    if (q < end && *q == '.') {
        const char* afterPoint = q + 1;
        size_t fraction = 0;
        while (afterPoint + fraction < end && IsDigit(afterPoint[fraction]))
            ++fraction;
        if (digits + fraction > 0) {
            q = afterPoint + fraction;
            digits += fraction;
        }
    }
    if (digits == 0)
        return 0;
    if (q < end && (*q == 'e' || *q == 'E')) {
        const char* e = q + 1;
        if (e < end && (*e == '+' || *e == '-'))
            ++e;
        if (e < end && IsDigit(*e)) {
            while (e < end && IsDigit(*e))
                ++e;
            q = e;
        }
    }
    return static_cast<size_t>(q - p);
}

double FloatValue(const char* p, const char* end) {
    const size_t length = FloatLength(p, end);
    if (length == 0)
        return 0;
    // The "C" locale, whatever the process has set: the decimal point is always ".".
    static const locale_t kCLocale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
    const std::string number(p, length);
    if (kCLocale == static_cast<locale_t>(0))
        return std::strtod(number.c_str(), nullptr);
    return strtod_l(number.c_str(), nullptr, kCLocale);
}

}  // namespace

bool SSerialize::FromJson(Data& target, const char* text) {
    if (text == nullptr || *text == '\0')
        return true;
    return FromJson_Helper(target, &text);
}

bool SSerialize::FromJson_Helper(Data& target, const char** cursor, int depth) {
    if (depth >= kMaxDepth)
        return false;
    const char* p = *cursor;
    if (*p != '{')
        return false;
    ++p;
    SkipSpace(&p);
    bool ok = true;
    while (ok && *p != '}' && *p != '\0') {
        Data key;
        int64_t number = 0;
        if (*p == '"') {
            std::string text = ReadJsonString(&p);
            if (text.empty()) {
                ok = false;
                break;
            }
            if (AllDigits(text)) {
                ok = DecimalValue(text.data(), text.data() + text.size(), &number);
                key = number;
            } else {
                key = text;
            }
        } else {
            ok = ReadJsonNumberChecked(&p, &number);
            key = number;
        }
        if (!ok || *p != ':') {
            ok = false;
            break;
        }
        ++p;
        SkipSpace(&p);
        Data value;
        if (*p == '\0') {
            ok = false;
        } else if (*p == '"') {
            value = ReadJsonString(&p);
        } else if (*p == '{') {
            ok = FromJson_Helper(value, &p, depth + 1);
            value = WithoutNilPairs(std::move(value));
        } else {
            ok = ReadJsonNumberChecked(&p, &number);
            value = number;
        }
        if (!ok)
            break;
        // A repeated key replaces the earlier value in its place.
        target[key] = std::move(value);
        if (*p == ',')
            ++p;
        SkipSpace(&p);
    }
    if (ok) {
        SkipSpace(&p);
        ok = *p == '}';
        if (ok)
            ++p;
    }
    *cursor = p;
    return ok;
}

std::string SSerialize::ReadJsonString(const char** cursor) {
    const char* p = *cursor;
    if (*p != '"')
        return std::string();
    const char* close = std::strchr(p + 1, '"');
    if (close == nullptr) {
        *cursor = p + 1;
        return std::string();
    }
    *cursor = close + 1;
    return std::string(p + 1, close);
}

int64_t SSerialize::ReadJsonNumber(const char** cursor) {
    int64_t number = 0;
    ReadJsonNumberChecked(cursor, &number);
    return number;
}

bool SSerialize::ToDoubleMap(std::map<std::string, double>& out, std::string text) {
    std::erase_if(text, IsBlank);
    return ToDoubleMap_Helper(out, text.c_str());
}

bool SSerialize::ToDoubleMap_Helper(std::map<std::string, double>& out, const char* text) {
    if (text == nullptr)
        return true;
    // A loop rather than a call per pair: a long list must not run the stack out.
    const char* p = text;
    while (*p != '\0') {
        const char* equals = std::strchr(p, '=');
        if (equals == nullptr || equals == p)
            return false;
        const char* value = equals + 1;
        const char* stop = value;
        while (*stop != '\0' && *stop != ',')
            ++stop;
        if (stop == value)
            return false;
        out[std::string(p, equals)] = FloatValue(value, stop);
        if (*stop != ',')
            return true;
        p = stop + 1;
    }
    return true;
}

}  // namespace Talvik
