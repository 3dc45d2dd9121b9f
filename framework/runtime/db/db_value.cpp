/*
 * Converts database cells among integer, real, text and time, with all date arithmetic done on day
 * counts from 1970-01-01. DaysFromCivil and CivilFromDays map proleptic Gregorian dates to and
 * from that count in 400-year eras. The OLE date functions add or remove the offset to 1899-12-30.
 * ParseNumberText alone decides whether text is a number, both when SQLite's stored text is
 * classified and when text cells are converted. ToInteger applies one range rule for 32-bit and
 * 64-bit targets.
 */
#include "framework/runtime/db/db_value.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "framework/foundation/date.h"

namespace Talvik {

namespace {

// Day 0 of OLE Automation dates, 1899-12-30, counted from 1970-01-01.
constexpr int64_t kOleEpochDays = -25569;
// 0100-01-01 and the day after 9999-12-31, the range the platform accepted.
constexpr double kOleDateMin = -657434.0;
constexpr double kOleDateEnd = 2958466.0;

// Years start in March, so February ends the year and its leap day needs no special case. Example:
// 1970-01-01 is year 1969, month 10 of that calendar: era 4, yoe 369, doy 306, doe 135080, and
// 4*146097+135080-719468 = 0.
int64_t DaysFromCivil(int64_t y, unsigned m, unsigned d) {
    y -= m <= 2;
    // Floor division for negative years, so dates before year 0 fall in the right era.
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<int64_t>(doe) - 719468;
}

// Inverse of DaysFromCivil: day 0 gives 1970-01-01. The last line moves January and February back
// into their civil year.
void CivilFromDays(int64_t z, int64_t* y, unsigned* m, unsigned* d) {
    z += 719468;
    const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = static_cast<unsigned>(z - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    *d = doy - (153 * mp + 2) / 5 + 1;
    *m = mp < 10 ? mp + 3 : mp - 9;
    *y = static_cast<int64_t>(yoe) + era * 400 + (*m <= 2);
}

bool IsBlank(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

// A decimal number as the whole text, blanks around it allowed: sign, digits, an
// optional fraction and exponent. Hex forms, "inf" and "nan" are not numbers here.
bool ParseNumberText(const std::string& text, bool* integral, int64_t* integer, double* real) {
    std::string_view s(text);
    while (!s.empty() && IsBlank(s.front()))
        s.remove_prefix(1);
    while (!s.empty() && IsBlank(s.back()))
        s.remove_suffix(1);
    size_t i = 0;
    if (i < s.size() && (s[i] == '+' || s[i] == '-'))
        ++i;
    // Counts digits before and after the point together, so ".5" and "5." are numbers but "." and
    // "" are not.
    size_t digits = 0;
    while (i < s.size() && IsDigit(s[i])) {
        ++i;
        ++digits;
    }
    // Stays true only with no point and no exponent, so "5.0" and "1e2" parse as reals.
    bool whole = true;
    if (i < s.size() && s[i] == '.') {
        whole = false;
        ++i;
        while (i < s.size() && IsDigit(s[i])) {
            ++i;
            ++digits;
        }
    }
    if (digits == 0)
        return false;
    if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
        whole = false;
        ++i;
        if (i < s.size() && (s[i] == '+' || s[i] == '-'))
            ++i;
        size_t exponentDigits = 0;
        while (i < s.size() && IsDigit(s[i])) {
            ++i;
            ++exponentDigits;
        }
        if (exponentDigits == 0)
            return false;
    }
    // Trailing characters, as in "12abc", reject the whole text.
    if (i != s.size())
        return false;
    // A copy, because strtoll and strtod need the trimmed text to end in NUL.
    const std::string number(s);
    if (whole) {
        errno = 0;
        const long long value = std::strtoll(number.c_str(), nullptr, 10);
        // A whole number past the int64 range sets ERANGE and falls through to strtod, so
        // "9223372036854775808" becomes a real.
        if (errno == 0) {
            *integral = true;
            *integer = value;
            *real = static_cast<double>(value);
            return true;
        }
    }
    *integral = false;
    *real = std::strtod(number.c_str(), nullptr);
    // An exponent that overflows gives infinity and is rejected, e.g. "1e400".
    return std::isfinite(*real);
}

// Half to even, and in range of [lo, hi] (hi + 1 exactly representable as a double).
bool RoundToInteger(double value, double lo, double hiPlusOne, int64_t* result) {
    // nearbyint uses the current rounding mode, which is to nearest with ties to even by default:
    // 2.5 gives 2 and 3.5 gives 4.
    const double rounded = std::nearbyint(value);
    // The negated test also rejects NaN. The upper bound is exclusive because INT64_MAX has no
    // exact double.
    if (!(rounded >= lo && rounded < hiPlusOne))
        return false;
    *result = static_cast<int64_t>(rounded);
    return true;
}

// The target's range: [lo, hi] for integers; [lo, hiPlusOne) for doubles, whose bounds
// are exact (2^31 and 2^63 are, INT64_MAX is not).
struct IntegerRange {
    int64_t lo;
    int64_t hi;
    // Exclusive upper bound for rounded doubles: 2^31 or 2^63.
    double hiPlusOne;
};

constexpr IntegerRange kInt32Range{INT32_MIN, INT32_MAX, 2147483648.0};
constexpr IntegerRange kInt64Range{INT64_MIN, INT64_MAX, 9223372036854775808.0};

// NULL becomes 0. Integers and integral texts are range-checked exactly, while reals, fractional
// texts and times are rounded first. So "3000000000" fails for int32 by the integer check, and
// "2.9e9" fails by the rounding check.
bool ToInteger(const DbCell& cell, const IntegerRange& range, int64_t* value) {
    const double lo = static_cast<double>(range.lo);
    const double hiPlusOne = range.hiPlusOne;
    switch (cell.type) {
        case DbCell::Type::Null:
            *value = 0;
            return true;
        case DbCell::Type::Integer:
            if (cell.integer < range.lo || cell.integer > range.hi)
                return false;
            *value = cell.integer;
            return true;
        case DbCell::Type::Real:
            return RoundToInteger(cell.real, lo, hiPlusOne, value);
        case DbCell::Type::Text: {
            bool integral = false;
            int64_t integer = 0;
            double real = 0;
            if (!ParseNumberText(cell.text, &integral, &integer, &real))
                return false;
            if (!integral)
                return RoundToInteger(real, lo, hiPlusOne, value);
            if (integer < range.lo || integer > range.hi)
                return false;
            *value = integer;
            return true;
        }
        case DbCell::Type::Time:
            // A time converts through its OLE date: 1899-12-31 12:00 is 1.5, which rounds half to
            // even to 2.
            return RoundToInteger(SystemTimeToOleDate(cell.time), lo, hiPlusOne, value);
    }
    return false;
}

std::string_view Trimmed(std::string_view s) {
    while (!s.empty() && IsBlank(s.front()))
        s.remove_prefix(1);
    while (!s.empty() && IsBlank(s.back()))
        s.remove_suffix(1);
    return s;
}

// SQLite's date-time forms brought to "YYYY-MM-DD hh:mm:ss[.f]" for the date parser.
bool ParseStoredTime(std::string_view text, SYSTEMTIME* time) {
    std::string full(text);
    constexpr size_t kDateLength = 10;  // YYYY-MM-DD
    // A bare YYYY-MM-DD gets midnight, and a "T" separator becomes the blank the date parser
    // expects.
    if (full.size() == kDateLength) {
        full += " 00:00:00";
    } else if (full.size() > kDateLength && full[kDateLength] == 'T') {
        full[kDateLength] = ' ';
    }
    // Colons are counted only after the blank: exactly one means hh:mm, which gets ":00" added. A
    // fraction after the seconds is left to the date parser.
    const size_t blank = full.find(' ');
    if (blank != std::string::npos &&
        std::count(full.begin() + static_cast<std::ptrdiff_t>(blank), full.end(), ':') == 1)
        full += ":00";  // hh:mm
    if (!Date::TryString_SYSTEMTIME(full.c_str(), time))
        return false;
    // Drops any fraction the parser kept, so stored times are whole seconds.
    time->wMilliseconds = 0;
    return true;
}

}  // namespace

// The emptiness test uses the trimmed text, and ParseNumberText trims the same blanks itself.
// cell->text keeps the original text whatever type the cell gets.
void DbCellFromStoredText(bool timeColumn, DbCell* cell) {
    const std::string_view text = Trimmed(cell->text);
    if (text.empty()) {
        cell->type = DbCell::Type::Null;
        return;
    }
    if (timeColumn) {
        // A time column whose text does not parse as a date-time stays Text, not NULL.
        cell->type = ParseStoredTime(text, &cell->time) ? DbCell::Type::Time : DbCell::Type::Text;
        return;
    }
    bool integral = false;
    int64_t integer = 0;
    double real = 0;
    if (!ParseNumberText(cell->text, &integral, &integer, &real)) {
        cell->type = DbCell::Type::Text;
    } else if (integral) {
        cell->type = DbCell::Type::Integer;
        cell->integer = integer;
    } else {
        cell->type = DbCell::Type::Real;
        cell->real = real;
    }
}

// Example: 1899-12-31 06:00 is day 1 with fraction 0.25, giving 1.25. Milliseconds are ignored.
double SystemTimeToOleDate(const SYSTEMTIME& time) {
    const double days =
        static_cast<double>(DaysFromCivil(time.wYear, time.wMonth, time.wDay) - kOleEpochDays);
    const double fraction = (time.wHour * 3600.0 + time.wMinute * 60.0 + time.wSecond) / 86400.0;
    // Before day 0 the whole days count down while the time of day still counts up.
    return days >= 0 ? days + fraction : days - fraction;
}

// The negated comparison also rejects NaN.
bool OleDateToSystemTime(double date, SYSTEMTIME* time) {
    if (!(date >= kOleDateMin && date < kOleDateEnd))
        return false;
    // Truncation toward zero pairs with fabs: -1.25 is day -1 plus a quarter day, i.e. 1899-12-29
    // 06:00, the inverse of SystemTimeToOleDate.
    int64_t days = static_cast<int64_t>(std::trunc(date));
    int64_t seconds = std::llround(std::fabs(date - static_cast<double>(days)) * 86400.0);
    // Rounding to the second can reach a whole day: a fraction of 0.9999999 rounds to 86400
    // seconds, which carries into the next midnight.
    if (seconds >= 86400) {
        ++days;
        seconds -= 86400;
    }
    const int64_t unixDays = days + kOleEpochDays;
    int64_t year = 0;
    unsigned month = 0;
    unsigned day = 0;
    CivilFromDays(unixDays, &year, &month, &day);
    // Reachable only when that carry pushes 9999-12-31 late in the day into the next year.
    if (year > 9999)
        return false;
    SYSTEMTIME result;
    result.wYear = static_cast<uint16_t>(year);
    result.wMonth = static_cast<uint16_t>(month);
    result.wDay = static_cast<uint16_t>(day);
    // Adding 11 keeps negative day counts in 0..6 with Sunday as 0: day 0 gives 4, and day -1
    // gives 3.
    result.wDayOfWeek = static_cast<uint16_t>(((unixDays % 7) + 11) % 7);  // 1970-01-01 a Thursday
    result.wHour = static_cast<uint16_t>(seconds / 3600);
    result.wMinute = static_cast<uint16_t>(seconds / 60 % 60);
    result.wSecond = static_cast<uint16_t>(seconds % 60);
    result.wMilliseconds = 0;
    *time = result;
    return true;
}

std::string DbCellText(const DbCell& cell) {
    char buffer[64];
    switch (cell.type) {
        case DbCell::Type::Null:
            return std::string();
        case DbCell::Type::Integer:
            snprintf(buffer, sizeof buffer, "%lld", static_cast<long long>(cell.integer));
            return buffer;
        case DbCell::Type::Real:
            // 15 significant digits, so 0.1 prints as "0.1" and not as its full binary expansion.
            // Very large or small values switch to exponent form.
            snprintf(buffer, sizeof buffer, "%.15g", cell.real);
            return buffer;
        case DbCell::Type::Text:
            return cell.text;
        case DbCell::Type::Time:
            return Date::SYSTEMTIME_String(cell.time);
    }
    return std::string();
}

// The range is checked in 64 bits first, so the narrowing cast is exact.
bool DbCellToInt32(const DbCell& cell, int* value) {
    int64_t wide = 0;
    if (!ToInteger(cell, kInt32Range, &wide))
        return false;
    *value = static_cast<int>(wide);
    return true;
}

bool DbCellToInt64(const DbCell& cell, int64_t* value) {
    return ToInteger(cell, kInt64Range, value);
}

bool DbCellToDouble(const DbCell& cell, double* value) {
    switch (cell.type) {
        case DbCell::Type::Null:
            *value = 0;
            return true;
        case DbCell::Type::Integer:
            *value = static_cast<double>(cell.integer);
            return true;
        case DbCell::Type::Real:
            *value = cell.real;
            return true;
        case DbCell::Type::Text: {
            bool integral = false;
            int64_t integer = 0;
            // ParseNumberText writes the double straight into *value; the integer it may also
            // report is not needed.
            return ParseNumberText(cell.text, &integral, &integer, value);
        }
        case DbCell::Type::Time:
            *value = SystemTimeToOleDate(cell.time);
            return true;
    }
    return false;
}

// The current local time is written first, so a number that OleDateToSystemTime refuses leaves it
// in place. Text that is neither a date-time nor a number returns false with that value set.
bool DbCellToTime(const DbCell& cell, SYSTEMTIME* value) {
    *value = Clock::LocalNow();
    switch (cell.type) {
        case DbCell::Type::Null:
            return true;
        case DbCell::Type::Time:
            *value = cell.time;
            return true;
        case DbCell::Type::Integer:
            // The result is ignored on purpose: a number outside years 100 to 9999 keeps the
            // current local time.
            OleDateToSystemTime(static_cast<double>(cell.integer), value);
            return true;
        case DbCell::Type::Real:
            OleDateToSystemTime(cell.real, value);
            return true;
        case DbCell::Type::Text: {
            SYSTEMTIME parsed;
            // Date-time text is tried before number text, so a text the date parser accepts is
            // read as a date.
            if (Date::TryString_SYSTEMTIME(cell.text.c_str(), &parsed)) {
                parsed.wMilliseconds = 0;
                *value = parsed;
                return true;
            }
            bool integral = false;
            int64_t integer = 0;
            double date = 0;
            if (!ParseNumberText(cell.text, &integral, &integer, &date))
                return false;
            OleDateToSystemTime(date, value);
            return true;
        }
    }
    return false;
}

}  // namespace Talvik
