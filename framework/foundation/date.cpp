/*
 * Implements Date's static functions on top of Clock. The clock is read as a local SYSTEMTIME and
 * turned into seconds through Clock::FromLocal. Text is written by FormatDateTime and read back by
 * the field helpers in the anonymous namespace. The lenient String_ forms read each field with
 * ToInt and leave bad values to SASSERT. The Try forms read each field with ToDigits and
 * range-check every field before they write a result. The countdown functions build the target
 * moment with MakeTime, which formats text and parses it again, and subtract the current time;
 * nothing is kept between calls.
 */
#include "framework/foundation/date.h"

#include <climits>
#include <cstdio>
#include <string_view>

#include "framework/foundation/print_sys.h"
#include "framework/foundation/singleton.h"

namespace Talvik {

namespace {

// Fixed day length used by GetIntervalDays and GetWeekTime; every local day is taken to last
// exactly this many seconds.
constexpr int kSecondsPerDay = 86400;
constexpr int kSecondsPerWeek = 7 * kSecondsPerDay;
// Room for six ints printed with "%.2d": at most 11 characters each plus 5 separators and the
// terminator is 72, under 100.
constexpr size_t kTextSize = 100;

bool IsBlank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

// atoi's reading (leading blanks, optional sign, digits up to the first other character,
// no digits gives 0), clamped to int instead of overflowing.
int ToInt(std::string_view text) {
    size_t i = 0;
    while (i < text.size() && IsBlank(text[i]))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    int64_t value = 0;
    for (; i < text.size() && IsDigit(text[i]); ++i) {
        // Accumulation stops once value exceeds INT_MAX, so at most one more digit is ever added
        // and int64_t cannot overflow. For example, "-2147483648" reads exactly INT_MIN, and any
        // longer digit run clamps.
        if (value <= INT_MAX)
            value = value * 10 + (text[i] - '0');
    }
    if (negative)
        value = -value;
    if (value > INT_MAX)
        return INT_MAX;
    if (value < INT_MIN)
        return INT_MIN;
    return static_cast<int>(value);
}

// Strict reading for outside text: one to nine digits and nothing else.
bool ToDigits(std::string_view text, int* value) {
    // Nine digits at most keeps result below 10^9, inside int. Empty text fails, so "2015--07" is
    // rejected.
    if (text.empty() || text.size() > 9)
        return false;
    int result = 0;
    for (char c : text) {
        if (!IsDigit(c))
            return false;
        result = result * 10 + (c - '0');
    }
    *value = result;
    return true;
}

// The date parts may be separated by "-", a backslash or "/"; the first kind present wins.
size_t FindDateSeparator(std::string_view text) {
    // Each call chooses its separator on its own, so the two date separators are looked up
    // independently; for "2015/03/07" '-' and the backslash are absent and '/' is found at 4.
    for (char separator : {'-', '\\', '/'}) {
        const size_t at = text.find(separator);
        if (at != std::string_view::npos)
            return at;
    }
    return std::string_view::npos;
}

// Takes the text before the separator off the front of rest. Without the separator the
// whole rest is the field and nothing remains, so missing trailing fields read as 0.
std::string_view CutField(std::string_view& rest, char separator) {
    // Example: rest "08:05" cut at ':' gives "08" and leaves "05". The next cut gives "05" and
    // leaves rest empty, so the seconds read ToInt("") = 0.
    const size_t at = rest.find(separator);
    std::string_view field = rest.substr(0, at);
    rest = at == std::string_view::npos ? std::string_view() : rest.substr(at + 1);
    return field;
}

SYSTEMTIME MakeSystemTime(int year, int month, int day, int hour, int minute, int second) {
    // wDayOfWeek is not set here; both callers fill it from GetWeekDay. Each value is narrowed to
    // uint16_t, so out-of-range ints wrap.
    SYSTEMTIME st;
    st.wYear = static_cast<uint16_t>(year);
    st.wMonth = static_cast<uint16_t>(month);
    st.wDay = static_cast<uint16_t>(day);
    st.wHour = static_cast<uint16_t>(hour);
    st.wMinute = static_cast<uint16_t>(minute);
    st.wSecond = static_cast<uint16_t>(second);
    st.wMilliseconds = 0;
    return st;
}

std::string FormatDateTime(int year, int month, int day, int hour, int minute, int second) {
    char text[kTextSize];
    // "%.2d" pads to at least two digits: month 3 prints "03" and year 2015 stays "2015". This is
    // the layout String_SYSTEMTIME reads back.
    snprintf(text, sizeof text, "%.2d-%.2d-%.2d %.2d:%.2d:%.2d", year, month, day, hour, minute,
             second);
    return text;
}

}  // namespace

int64_t Date::GetNowTime() {
    return Clock::NowSeconds();
}

SYSTEMTIME Date::GetNowSYSTEMTIME() {
    return Clock::LocalNow();
}

std::string Date::GetNowString() {
    return SYSTEMTIME_String(GetNowSYSTEMTIME());
}

int64_t Date::GetNowMillisecond() {
    const SYSTEMTIME now = GetNowSYSTEMTIME();
    // Seconds and milliseconds come from the same clock sample, so the millisecond part never
    // belongs to a different second.
    return SYSTEMTIME_Time(now) * 1000 + now.wMilliseconds;
}

SYSTEMTIME Date::Time_SYSTEMTIME(int64_t time) {
    return Clock::ToLocal(time, 0);
}

std::string Date::Time_String(int64_t time) {
    return SYSTEMTIME_String(Time_SYSTEMTIME(time));
}

int64_t Date::SYSTEMTIME_Time(SYSTEMTIME st) {
    return Clock::FromLocal(st);
}

std::string Date::SYSTEMTIME_String(SYSTEMTIME st) {
    return FormatDateTime(st.wYear, st.wMonth, st.wDay, st.wHour, st.wMinute, st.wSecond);
}

SYSTEMTIME Date::String_SYSTEMTIME(const char* text) {
    // Null reads as empty text, which has no date separator and goes to the first SASSERT.
    std::string_view rest = text == nullptr ? std::string_view() : std::string_view(text);
    size_t at = FindDateSeparator(rest);
    if (at == std::string_view::npos)
        Printer()->SASSERT("Date::String_SYSTEMTIME 错误1");
    // ToInt stops at the first non-digit, so trailing junk in a field is ignored rather than
    // rejected.
    const int year = ToInt(rest.substr(0, at));
    rest.remove_prefix(at + 1);

    at = FindDateSeparator(rest);
    if (at == std::string_view::npos)
        Printer()->SASSERT("Date::String_SYSTEMTIME 错误2");
    const int month = ToInt(rest.substr(0, at));
    rest.remove_prefix(at + 1);

    // "2015-03-07 08:05:09" splits into day "07", hour "08", minute "05", second "09". A bare
    // "2015-03-07" gives day 7 and 00:00:00.
    const int day = ToInt(CutField(rest, ' '));
    const int hour = ToInt(CutField(rest, ':'));
    const int minute = ToInt(CutField(rest, ':'));
    const int second = ToInt(rest);

    SYSTEMTIME st = MakeSystemTime(year, month, day, hour, minute, second);
    // GetWeekDay checks month and day, so the lenient parse still raises SASSERT for a text like
    // "2015-13-01".
    st.wDayOfWeek = static_cast<uint16_t>(GetWeekDay(year, month, day));
    return st;
}

int64_t Date::String_Time(const char* text) {
    return SYSTEMTIME_Time(String_SYSTEMTIME(text));
}

bool Date::TryString_SYSTEMTIME(const char* text, SYSTEMTIME* result) {
    if (text == nullptr || result == nullptr)
        return false;
    std::string_view rest(text);
    int field[6];

    for (int i = 0; i < 2; ++i) {
        const size_t at = FindDateSeparator(rest);
        if (at == std::string_view::npos || !ToDigits(rest.substr(0, at), &field[i])) {
            return false;
        }
        rest.remove_prefix(at + 1);
    }
    // The day must be followed by a space, so a date without a time fails. Only the space itself
    // is kept; the loop below then skips it and any further blanks.
    size_t at = rest.find(' ');
    if (at == std::string_view::npos || !ToDigits(rest.substr(0, at), &field[2]))
        return false;
    rest.remove_prefix(at);
    while (!rest.empty() && IsBlank(rest.front()))
        rest.remove_prefix(1);
    for (int i = 3; i < 5; ++i) {
        at = rest.find(':');
        if (at == std::string_view::npos || !ToDigits(rest.substr(0, at), &field[i])) {
            return false;
        }
        rest.remove_prefix(at + 1);
    }
    // Seconds, then an optional fraction (databases print one) and trailing blanks.
    while (!rest.empty() && IsBlank(rest.back()))
        rest.remove_suffix(1);
    // The fraction must be digits but is discarded: "09.123" gives second 9. "09." fails, because
    // an empty fraction fails ToDigits.
    at = rest.find('.');
    if (at != std::string_view::npos) {
        int fraction = 0;
        if (!ToDigits(rest.substr(at + 1), &fraction))
            return false;
        rest = rest.substr(0, at);
    }
    if (!ToDigits(rest, &field[5]))
        return false;

    const int year = field[0], month = field[1], day = field[2];
    // ToDigits never yields negatives, so the time fields need only upper bounds. A year of 1 to
    // 9999 fits uint16_t and the four-digit text form.
    if (year < 1 || year > 9999 || month < 1 || month > 12 || day < 1 ||
        day > GetNumDays(year, month) || field[3] > 23 || field[4] > 59 || field[5] > 59) {
        return false;
    }
    *result = MakeSystemTime(year, month, day, field[3], field[4], field[5]);
    result->wDayOfWeek = static_cast<uint16_t>(GetWeekDay(year, month, day));
    return true;
}

bool Date::TryString_Time(const char* text, int64_t* result) {
    SYSTEMTIME st;
    // A null result returns false before any parsing.
    if (result == nullptr || !TryString_SYSTEMTIME(text, &st))
        return false;
    *result = SYSTEMTIME_Time(st);
    return true;
}

int64_t Date::MakeTime(int year, int month, int day, int hour, int minute, int second) {
    // The fields go through text and String_Time, so they are not normalized. A month of 13
    // reaches GetWeekDay's SASSERT instead of rolling into the next year.
    return String_Time(FormatDateTime(year, month, day, hour, minute, second).c_str());
}

int Date::GetIntervalDays(int64_t t1, int64_t t2) {
    if (t1 == t2)
        return 0;
    const bool swapped = t1 > t2;
    const int64_t earlier = swapped ? t2 : t1;
    const int64_t later = swapped ? t1 : t2;

    const SYSTEMTIME st = Time_SYSTEMTIME(earlier);
    // Seconds from earlier to the next local midnight. For example, at 22:30:00 this is 86400 -
    // 81000 = 5400.
    const int64_t rest = kSecondsPerDay - st.wHour * 3600 - st.wMinute * 60 - st.wSecond;
    const int64_t midnight = earlier + rest;
    // Both times fall on the same local day.
    if (midnight >= later)
        return 0;
    // One for the first midnight, plus one for each further full day. For example, later =
    // midnight + 90000 gives 90000 / 86400 + 1 = 2.
    const int days = static_cast<int>((later - midnight) / kSecondsPerDay + 1);
    return swapped ? -days : days;
}

bool Date::IsLeapYear(unsigned year) {
    // Gregorian rule: 2000 is a leap year, 1900 is not.
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

int Date::GetNumDays(int year, unsigned month) {
    switch (month) {
        case 1:
        case 3:
        case 5:
        case 7:
        case 8:
        case 10:
        case 12:
            return 31;
        case 4:
        case 6:
        case 9:
        case 11:
            return 30;
        case 2:
            // February is the only month whose length depends on the year.
            return IsLeapYear(static_cast<unsigned>(year)) ? 29 : 28;
        default:
            Printer()->SASSERT("Date::GetNumDays 参数错误:nMonth==%d", static_cast<int>(month));
    }
}

int Date::GetWeekDay(unsigned year, unsigned month, unsigned day) {
    if (month == 0 || month > 12) {
        Printer()->SASSERT("Date::GetWeekDay 参数错误:nMonth==%d", static_cast<int>(month));
    }
    if (day == 0)
        Printer()->SASSERT("Date::GetWeekDay 参数错误:nDay==%d", static_cast<int>(day));
    if (day > static_cast<unsigned>(GetNumDays(static_cast<int>(year), month))) {
        Printer()->SASSERT("Date::GetWeekDay 参数错误:%d年%d月没有%d天", static_cast<int>(year),
                           static_cast<int>(month), static_cast<int>(day));
    }
    // Zeller's congruence, Sunday 0: January and February are months 13 and 14 of the
    // year before.
    int64_t y = year;
    int64_t m = month;
    if (m < 3) {
        m += 12;
        y -= 1;
    }
    const int64_t c = y / 100;
    const int64_t yy = y % 100;
    // Example for 2015-03-07: 15 + 3 + 5 - 40 + 10 + 7 - 1 = -1.
    int64_t w = (yy + yy / 4 + c / 4 - 2 * c + (26 * (m + 1)) / 10 + day - 1) % 7;
    // In C++, % keeps the sign of the dividend, and -2c can make the sum negative. Adding 7 maps
    // -1 to 6, Saturday.
    if (w < 0)
        w += 7;
    return static_cast<int>(w);
}

int Date::GetTime(int year, unsigned month, unsigned day, unsigned hour, unsigned minute,
                  unsigned second) {
    if (month == 0 || month > 12) {
        Printer()->SASSERT("Date::GetTime 参数错误:nMonth==%d", static_cast<int>(month));
    }
    if (day == 0)
        Printer()->SASSERT("Date::GetTime 参数错误:nDay==%d", static_cast<int>(day));
    if (day > static_cast<unsigned>(GetNumDays(year, month))) {
        Printer()->SASSERT("Date::GetTime 参数错误:%d年%d月没有%d天", year, static_cast<int>(month),
                           static_cast<int>(day));
    }
    if (hour > 23)
        Printer()->SASSERT("Date::GetTime 参数错误:nHour==%d", static_cast<int>(hour));
    if (minute > 59) {
        Printer()->SASSERT("Date::GetTime 参数错误:nMinute==%d", static_cast<int>(minute));
    }
    if (second > 59) {
        Printer()->SASSERT("Date::GetTime 参数错误:nSecond==%d", static_cast<int>(second));
    }
    const int64_t target =
        MakeTime(year, static_cast<int>(month), static_cast<int>(day), static_cast<int>(hour),
                 static_cast<int>(minute), static_cast<int>(second));
    // The difference is narrowed to int, so targets more than about 68 years away do not fit.
    return static_cast<int>(target - GetNowTime());
}

int Date::GetDayTime(unsigned hour, unsigned minute, unsigned second) {
    if (hour > 23) {
        Printer()->SASSERT("Date::GetDayTime 参数错误:nHour==%d", static_cast<int>(hour));
    }
    if (minute > 59) {
        Printer()->SASSERT("Date::GetDayTime 参数错误:nMinute==%d", static_cast<int>(minute));
    }
    if (second > 59) {
        Printer()->SASSERT("Date::GetDayTime 参数错误:nSecond==%d", static_cast<int>(second));
    }
    // The date comes from one clock reading, and now is derived from it, so target and now refer
    // to the same day.
    const SYSTEMTIME today = GetNowSYSTEMTIME();
    const int64_t now = SYSTEMTIME_Time(today);
    const int64_t target = MakeTime(today.wYear, today.wMonth, today.wDay, static_cast<int>(hour),
                                    static_cast<int>(minute), static_cast<int>(second));
    if (target > now)
        return static_cast<int>(target - now);
    // Already past (or exactly now): the same time tomorrow.
    const int64_t lastSecond = MakeTime(today.wYear, today.wMonth, today.wDay, 23, 59, 59);
    return static_cast<int>(
        lastSecond - now + 1 +
        MakeDaySeconds(static_cast<int>(hour), static_cast<int>(minute), static_cast<int>(second)));
}

int Date::GetWeekTime(unsigned week, unsigned hour, unsigned minute, unsigned second) {
    if (week == 0 || week > 7) {
        Printer()->SASSERT("Date::GetWeekTime 参数错误:nWeek==%d", static_cast<int>(week));
    }
    if (hour > 23) {
        Printer()->SASSERT("Date::GetWeekTime 参数错误:nHour==%d", static_cast<int>(hour));
    }
    if (minute > 59) {
        Printer()->SASSERT("Date::GetWeekTime 参数错误:nMinute==%d", static_cast<int>(minute));
    }
    if (second > 59) {
        Printer()->SASSERT("Date::GetWeekTime 参数错误:nSecond==%d", static_cast<int>(second));
    }
    const SYSTEMTIME now = GetNowSYSTEMTIME();
    // wDayOfWeek uses 0 for Sunday; Sunday is mapped to 7 to match the 1-to-7 week argument.
    const int today = now.wDayOfWeek == 0 ? 7 : now.wDayOfWeek;
    const int diff = (static_cast<int>(week) - today) * kSecondsPerDay +
                     (static_cast<int>(hour) - now.wHour) * 3600 +
                     (static_cast<int>(minute) - now.wMinute) * 60 +
                     (static_cast<int>(second) - now.wSecond);
    // Example: Sunday 10:00 with week 1 at 09:00 gives (1 - 7) * 86400 - 3600 = -522000, plus
    // 604800 = 82800, which is 23 hours. A diff of 0 also waits a full week.
    return diff > 0 ? diff : diff + kSecondsPerWeek;
}

int Date::GetMonthTime(unsigned day, unsigned hour, unsigned minute, unsigned second) {
    // Capping the day at 28 guarantees the day exists in this month and the next. Day 0 is not
    // caught here, but GetTime raises SASSERT for it.
    if (day > 28)
        Printer()->SASSERT("Date::GetMonthTime 参数错误:nDay==%d", static_cast<int>(day));
    if (hour > 23) {
        Printer()->SASSERT("Date::GetMonthTime 参数错误:nHour==%d", static_cast<int>(hour));
    }
    if (minute > 59) {
        Printer()->SASSERT("Date::GetMonthTime 参数错误:nMinute==%d", static_cast<int>(minute));
    }
    if (second > 59) {
        Printer()->SASSERT("Date::GetMonthTime 参数错误:nSecond==%d", static_cast<int>(second));
    }
    const SYSTEMTIME now = GetNowSYSTEMTIME();
    const int t = GetTime(now.wYear, now.wMonth, day, hour, minute, second);
    if (t > 0)
        return t;
    // December rolls over to January of the next year.
    const int year = now.wMonth == 12 ? now.wYear + 1 : now.wYear;
    const unsigned month = now.wMonth == 12 ? 1u : now.wMonth + 1u;
    return GetTime(year, month, day, hour, minute, second);
}

int Date::GetMonthLastDayTime(unsigned hour, unsigned minute, unsigned second) {
    if (hour > 23) {
        Printer()->SASSERT("Date::GetMonthLastDayTime 参数错误:nHour==%d", static_cast<int>(hour));
    }
    if (minute > 59) {
        Printer()->SASSERT("Date::GetMonthLastDayTime 参数错误:nMinute==%d",
                           static_cast<int>(minute));
    }
    if (second > 59) {
        Printer()->SASSERT("Date::GetMonthLastDayTime 参数错误:nSecond==%d",
                           static_cast<int>(second));
    }
    const SYSTEMTIME now = GetNowSYSTEMTIME();
    // The last day varies by month, so it is recomputed for the following month below. For
    // example, past Jan 31 the target becomes Feb 28 or 29.
    const unsigned lastDay = static_cast<unsigned>(GetNumDays(now.wYear, now.wMonth));
    const int t = GetTime(now.wYear, now.wMonth, lastDay, hour, minute, second);
    if (t > 0)
        return t;
    const int year = now.wMonth == 12 ? now.wYear + 1 : now.wYear;
    const unsigned month = now.wMonth == 12 ? 1u : now.wMonth + 1u;
    return GetTime(year, month, static_cast<unsigned>(GetNumDays(year, month)), hour, minute,
                   second);
}

int Date::String_DaySeconds(const char* text) {
    if (text == nullptr)
        return 0;
    std::string_view rest(text);
    // Each field is read by ToInt, so missing trailing fields are 0: "8:30" gives 30600.
    const int64_t hour = ToInt(CutField(rest, ':'));
    const int64_t minute = ToInt(CutField(rest, ':'));
    const int64_t second = ToInt(rest);
    // Computed wide: an absurd hour wraps instead of overflowing.
    return static_cast<int>(hour * 3600 + minute * 60 + second);
}

bool Date::TryString_DaySeconds(const char* text, int* result) {
    if (text == nullptr || result == nullptr)
        return false;
    std::string_view rest(text);
    int field[3];
    for (int i = 0; i < 2; ++i) {
        const size_t at = rest.find(':');
        if (at == std::string_view::npos || !ToDigits(rest.substr(0, at), &field[i])) {
            return false;
        }
        rest.remove_prefix(at + 1);
    }
    // The hour must be followed by ':' twice over, so "8:30" without seconds fails here.
    if (!ToDigits(rest, &field[2]) || field[0] > 23 || field[1] > 59 || field[2] > 59) {
        return false;
    }
    *result = MakeDaySeconds(field[0], field[1], field[2]);
    return true;
}

std::string Date::DaySeconds_String(int seconds) {
    char text[kTextSize];
    // Fields are not zero-padded: 30600 prints "8:30:0", which String_DaySeconds reads back to the
    // same value.
    snprintf(text, sizeof text, "%d:%d:%d", seconds / 3600, seconds % 3600 / 60, seconds % 60);
    return text;
}

int Date::GetNowDaySeconds() {
    const SYSTEMTIME now = GetNowSYSTEMTIME();
    return MakeDaySeconds(now.wHour, now.wMinute, now.wSecond);
}

int Date::MakeDaySeconds(int hour, int minute, int second) {
    // No range checks here, and values over 23:59:59 are added as they are.
    return hour * 3600 + minute * 60 + second;
}

}  // namespace Talvik
