// Feeds arbitrary text to the parsers for outside dates and times of day. A refused text
// leaves the result untouched; an accepted one has every field in range, agrees with the
// calendar and the clock's conversions, and written back by the matching formatter reads
// again to the same value.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "framework/foundation/date.h"

namespace {

using Talvik::Date;
using Talvik::SYSTEMTIME;

[[noreturn]] void Fail(const char* what, const std::string& text) {
    std::fprintf(stderr, "%s\ntext: %s\n", what, text.c_str());
    std::abort();
}

bool SameTime(const SYSTEMTIME& a, const SYSTEMTIME& b) {
    return a.wYear == b.wYear && a.wMonth == b.wMonth && a.wDay == b.wDay &&
           a.wDayOfWeek == b.wDayOfWeek && a.wHour == b.wHour && a.wMinute == b.wMinute &&
           a.wSecond == b.wSecond && a.wMilliseconds == b.wMilliseconds;
}

// Values no parse can give, to see that a refused text leaves the result alone.
SYSTEMTIME Sentinel() {
    SYSTEMTIME st;
    st.wYear = st.wMonth = st.wDayOfWeek = st.wDay = 0xA5A5;
    st.wHour = st.wMinute = st.wSecond = st.wMilliseconds = 0xA5A5;
    return st;
}

void CheckDateTime(const std::string& text) {
    const SYSTEMTIME untouched = Sentinel();
    SYSTEMTIME st = untouched;
    int64_t seconds = -12345;
    const bool parsed = Date::TryString_SYSTEMTIME(text.c_str(), &st);
    const bool timed = Date::TryString_Time(text.c_str(), &seconds);
    if (parsed != timed)
        Fail("TryString_SYSTEMTIME and TryString_Time disagree", text);
    if (!parsed) {
        if (!SameTime(st, untouched) || seconds != -12345)
            Fail("a refused date-time text changed the result", text);
        return;
    }

    if (st.wYear < 1 || st.wYear > 9999 || st.wMonth < 1 || st.wMonth > 12 || st.wDay < 1 ||
        st.wDay > Date::GetNumDays(st.wYear, st.wMonth) || st.wHour > 23 || st.wMinute > 59 ||
        st.wSecond > 59 || st.wMilliseconds != 0 ||
        st.wDayOfWeek != Date::GetWeekDay(st.wYear, st.wMonth, st.wDay)) {
        Fail("an accepted date-time has a field out of range", text);
    }
    if (seconds != Date::SYSTEMTIME_Time(st))
        Fail("TryString_Time is not SYSTEMTIME_Time of the parsed date", text);
    // The clock's own calendar (and its week day) must give the same local time back.
    if (!SameTime(Date::Time_SYSTEMTIME(seconds), st))
        Fail("seconds of an accepted date do not convert back to it", text);

    const std::string written = Date::SYSTEMTIME_String(st);
    SYSTEMTIME again = Sentinel();
    if (!Date::TryString_SYSTEMTIME(written.c_str(), &again) || !SameTime(again, st))
        Fail(("the written form does not read back: " + written).c_str(), text);
    if (Date::Time_String(seconds) != written)
        Fail("Time_String differs from SYSTEMTIME_String", text);
    // The asserting reader for the program's own text reads the written form alike.
    if (!SameTime(Date::String_SYSTEMTIME(written.c_str()), st))
        Fail(("String_SYSTEMTIME reads the written form otherwise: " + written).c_str(), text);
}

void CheckDaySeconds(const std::string& text) {
    int seconds = -12345;
    if (!Date::TryString_DaySeconds(text.c_str(), &seconds)) {
        if (seconds != -12345)
            Fail("a refused time of day changed the result", text);
        return;
    }
    if (seconds < 0 || seconds >= 86400)
        Fail("an accepted time of day is out of range", text);
    const std::string written = Date::DaySeconds_String(seconds);
    int again = -1;
    if (!Date::TryString_DaySeconds(written.c_str(), &again) || again != seconds)
        Fail(("the written time of day does not read back: " + written).c_str(), text);
    if (Date::String_DaySeconds(written.c_str()) != seconds)
        Fail("String_DaySeconds reads the written time of day otherwise", text);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // The parsers take a NUL-terminated text; an inner NUL simply ends it.
    const std::string text(reinterpret_cast<const char*>(data), size);
    CheckDateTime(text);
    CheckDaySeconds(text);
    return 0;
}
