#pragma once
// Dates and times: reading the clock, converting between seconds, SYSTEMTIME and the
// date-time text "YYYY-MM-DD hh:mm:ss", and counting down to the next daily, weekly or
// monthly moment. Local time with daylight saving treated as not in force. Static
// functions without state; any thread. Bad arguments raise PrintSys::SASSERT; text from
// outside (GM, clients) goes through the Try forms, which report failure instead.

#include <cstdint>
#include <string>

#include "framework/foundation/clock.h"

namespace Talvik {

class Date {
  public:
    // Seconds since 1970-01-01 00:00:00 UTC.
    static int64_t GetNowTime();
    static SYSTEMTIME GetNowSYSTEMTIME();
    static std::string GetNowString();
    static int64_t GetNowMillisecond();

    static SYSTEMTIME Time_SYSTEMTIME(int64_t time);
    static std::string Time_String(int64_t time);
    static int64_t SYSTEMTIME_Time(SYSTEMTIME st);
    static std::string SYSTEMTIME_String(SYSTEMTIME st);
    // For text the program wrote itself (database columns); asserts on a text that is
    // not a date.
    static SYSTEMTIME String_SYSTEMTIME(const char* text);
    static int64_t String_Time(const char* text);
    // For text from outside: true and the result only for a complete date-time text
    // with every field in range ("2015-03-07 08:05:09", "/" or a backslash also
    // separating the date; a fraction of the second is ignored).
    static bool TryString_SYSTEMTIME(const char* text, SYSTEMTIME* result);
    static bool TryString_Time(const char* text, int64_t* result);

    static int64_t MakeTime(int year, int month, int day, int hour, int minute, int second);
    // Local day boundaries crossed from t1 to t2; negative when t2 is earlier.
    static int GetIntervalDays(int64_t t1, int64_t t2);

    static bool IsLeapYear(unsigned year);
    static int GetNumDays(int year, unsigned month);
    // 0 Sunday to 6 Saturday.
    static int GetWeekDay(unsigned year, unsigned month, unsigned day);

    // Seconds from now until the moment; negative when it has passed.
    static int GetTime(int year, unsigned month, unsigned day, unsigned hour, unsigned minute,
                       unsigned second);
    // Countdowns to the next such moment, always above 0. Week days 1 Monday to 7 Sunday;
    // month days 1 to 28.
    static int GetDayTime(unsigned hour, unsigned minute, unsigned second);
    static int GetWeekTime(unsigned week, unsigned hour, unsigned minute, unsigned second);
    static int GetMonthTime(unsigned day, unsigned hour, unsigned minute, unsigned second);
    static int GetMonthLastDayTime(unsigned hour, unsigned minute, unsigned second);

    // "h:m:s" to seconds of the day; missing trailing fields count as 0.
    static int String_DaySeconds(const char* text);
    // For text from outside: true only for "h:m:s" with hour 0-23 and minute, second 0-59.
    static bool TryString_DaySeconds(const char* text, int* result);
    static std::string DaySeconds_String(int seconds);
    static int GetNowDaySeconds();
    static int MakeDaySeconds(int hour, int minute, int second);
};

}  // namespace Talvik
