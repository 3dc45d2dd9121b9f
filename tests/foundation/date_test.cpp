/*
 * Tests the date helpers under a fixed time zone and a settable clock. The fixture sets the clock
 * to a chosen Shanghai wall time and resets it after each test. The Shanghai helper works out
 * expected seconds with timegm, so expected values do not come from the code under test. The cases
 * cover conversion between seconds, SYSTEMTIME and text, strict and asserting parsers, day counts,
 * leap years, weekdays and countdowns to a time of day, week or month. Bad arguments are checked
 * through ExpectAssertion against the message each must report.
 */
#include "framework/foundation/date.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <string>

#include "framework/foundation/clock.h"
#include "support/expect_assertion.h"

namespace {

using korvath_test::ExpectAssertion;
using Talvik::Clock;
using Talvik::Date;
using Talvik::SYSTEMTIME;

// The cases are worked out in Shanghai's time. The zone is set before any test reads it,
// so the program gives the same results run by hand as under ctest.
[[maybe_unused]] const bool kShanghaiZone = setenv("TZ", "Asia/Shanghai", 1) == 0;

// Seconds since 1970 of a Shanghai wall-clock time (UTC+8, no daylight saving), worked
// out without the code under test.
int64_t Shanghai(int year, int month, int day, int hour, int minute, int second) {
    std::tm t{};
    t.tm_year = year - 1900;
    t.tm_mon = month - 1;
    t.tm_mday = day;
    t.tm_hour = hour;
    t.tm_min = minute;
    t.tm_sec = second;
    // timegm reads the fields as UTC, and subtracting eight hours gives the instant when Shanghai
    // shows that time: 1970-01-01 08:00:00 gives 28800 - 28800 = 0.
    return static_cast<int64_t>(timegm(&t)) - 8 * 3600;
}

class DateTest : public ::testing::Test {
  protected:
    // Resetting after each test means later tests, and tests that never call SetNow, see the real
    // clock again.
    void TearDown() override { Clock::ResetForTest(); }

    static void SetNow(int year, int month, int day, int hour, int minute, int second,
                       int milliseconds = 0) {
        // The clock counts milliseconds: the seconds times 1000, plus the extra milliseconds.
        Clock::SetForTest(Shanghai(year, month, day, hour, minute, second) * 1000 + milliseconds);
    }
};

TEST_F(DateTest, NowFunctionsReadTheClock) {
    SetNow(2015, 3, 7, 8, 5, 9, 123);
    EXPECT_EQ(Date::GetNowTime(), Shanghai(2015, 3, 7, 8, 5, 9));
    EXPECT_EQ(Date::GetNowMillisecond(), Shanghai(2015, 3, 7, 8, 5, 9) * 1000 + 123);
    EXPECT_EQ(Date::GetNowString(), "2015-03-07 08:05:09");
    // Seconds since local midnight: 8 * 3600 + 5 * 60 + 9 = 29109.
    EXPECT_EQ(Date::GetNowDaySeconds(), 8 * 3600 + 5 * 60 + 9);

    const SYSTEMTIME st = Date::GetNowSYSTEMTIME();
    EXPECT_EQ(st.wYear, 2015);
    EXPECT_EQ(st.wMonth, 3);
    EXPECT_EQ(st.wDay, 7);
    // Days of the week count from Sunday as 0, so Saturday 7 March 2015 is 6.
    EXPECT_EQ(st.wDayOfWeek, 6);
    EXPECT_EQ(st.wHour, 8);
    EXPECT_EQ(st.wMinute, 5);
    EXPECT_EQ(st.wSecond, 9);
    EXPECT_EQ(st.wMilliseconds, 123);
}

TEST_F(DateTest, ConvertsBetweenTheFormsOfATime) {
    struct Case {
        int year, month, day, hour, minute, second, weekDay;
        const char* text;
    };
    const Case cases[] = {
        {2015, 3, 7, 8, 5, 9, 6, "2015-03-07 08:05:09"},
        {1970, 1, 1, 8, 0, 0, 4, "1970-01-01 08:00:00"},  // the epoch itself
        {2000, 2, 29, 23, 59, 59, 2, "2000-02-29 23:59:59"},
        {2038, 1, 19, 11, 14, 8, 2, "2038-01-19 11:14:08"},  // past 32-bit seconds
        {2100, 12, 31, 0, 0, 0, 5, "2100-12-31 00:00:00"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const int64_t time = Shanghai(c.year, c.month, c.day, c.hour, c.minute, c.second);
        EXPECT_EQ(Date::Time_String(time), c.text);
        // Every form round-trips: seconds to text, text back to seconds, and fields to seconds all
        // give the same instant.
        EXPECT_EQ(Date::String_Time(c.text), time);
        EXPECT_EQ(Date::MakeTime(c.year, c.month, c.day, c.hour, c.minute, c.second), time);

        const SYSTEMTIME st = Date::Time_SYSTEMTIME(time);
        EXPECT_EQ(st.wDayOfWeek, c.weekDay);
        // Seconds carry no milliseconds, so the converted value reports 0.
        EXPECT_EQ(st.wMilliseconds, 0);
        EXPECT_EQ(Date::SYSTEMTIME_String(st), c.text);
        EXPECT_EQ(Date::SYSTEMTIME_Time(st), time);

        const SYSTEMTIME parsed = Date::String_SYSTEMTIME(c.text);
        EXPECT_EQ(parsed.wYear, c.year);
        EXPECT_EQ(parsed.wDayOfWeek, c.weekDay);
        EXPECT_EQ(parsed.wSecond, c.second);
    }
}

TEST_F(DateTest, SystemTimeToTimeIgnoresWeekDayAndMilliseconds) {
    SYSTEMTIME st = Date::Time_SYSTEMTIME(Shanghai(2015, 3, 7, 8, 5, 9));
    // The week day and milliseconds are set to values that do not match, and the result must not
    // change.
    st.wDayOfWeek = 0;
    st.wMilliseconds = 999;
    EXPECT_EQ(Date::SYSTEMTIME_Time(st), Shanghai(2015, 3, 7, 8, 5, 9));
}

TEST_F(DateTest, ReadsDateTextInItsAcceptedForms) {
    struct Case {
        const char* text;
        const char* expected;
    };
    // Separators may be -, / or a backslash, fields need no leading zeros, a leading space is
    // skipped and text after the seconds is ignored.
    const Case cases[] = {
        {"2015-03-07 08:05:09", "2015-03-07 08:05:09"},
        {"2015/3/7 8:05:09", "2015-03-07 08:05:09"},
        {"2015\\3\\7 8:5:9", "2015-03-07 08:05:09"},
        {"2015-03-07 08:05:09.000", "2015-03-07 08:05:09"},  // anything after the seconds
        {" 2015-3-7 8:5:9", "2015-03-07 08:05:09"},
        // Missing trailing fields of the time read as 0.
        {"2015-03-07", "2015-03-07 00:00:00"},
        {"2015-03-07 08", "2015-03-07 08:00:00"},
        {"2015-03-07 08:05", "2015-03-07 08:05:00"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(Date::SYSTEMTIME_String(Date::String_SYSTEMTIME(c.text)), c.expected);
        EXPECT_EQ(Date::Time_String(Date::String_Time(c.text)), c.expected);
    }
}

TEST_F(DateTest, AssertsOnTextThatIsNotADate) {
    struct Case {
        const char* text;
        const char* message;
    };
    // Each text must assert with the given message from both parsers. Text that passes the format
    // checks goes on to the weekday check, which reports impossible months and days.
    const Case cases[] = {
        {"20150307 08:05:09", "Date::String_SYSTEMTIME 错误1"},
        {"", "Date::String_SYSTEMTIME 错误1"},
        {nullptr, "Date::String_SYSTEMTIME 错误1"},
        {"2015-0307 08:05:09", "Date::String_SYSTEMTIME 错误2"},
        {"2015-02-30 00:00:00", "Date::GetWeekDay 参数错误:2015年2月没有30天"},
        {"2015-13-01 00:00:00", "Date::GetWeekDay 参数错误:nMonth==13"},
        {"2015-00-01 00:00:00", "Date::GetWeekDay 参数错误:nMonth==0"},
        {"2015-01-00 00:00:00", "Date::GetWeekDay 参数错误:nDay==0"},
        {"2015--1-01 00:00:00", "Date::GetWeekDay 参数错误:nMonth==0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        ExpectAssertion([&] { Date::String_SYSTEMTIME(c.text); }, c.message);
        ExpectAssertion([&] { Date::String_Time(c.text); }, c.message);
    }
    // MakeTime validates through the same weekday check: 2015 has no 29 February.
    ExpectAssertion([] { Date::MakeTime(2015, 2, 29, 0, 0, 0); },
                    "Date::GetWeekDay 参数错误:2015年2月没有29天");
}

TEST_F(DateTest, TryParseAcceptsOnlyCompleteDatesInRange) {
    struct Case {
        const char* text;
        const char* expected;  // null: refused
    };
    // The Try forms are stricter than the asserting ones. They need all six fields and refuse
    // out-of-range values, a year of 0 or one too large, and text after the seconds other than a
    // fraction with digits and spaces. They refuse rather than assert.
    const Case cases[] = {
        {"2015-03-07 08:05:09", "2015-03-07 08:05:09"},
        {"2015/3/7 8:5:9", "2015-03-07 08:05:09"},
        {"2015\\03\\07  08:05:09.250 ", "2015-03-07 08:05:09"},
        {"2024-02-29 23:59:59", "2024-02-29 23:59:59"},
        {nullptr, nullptr},
        {"", nullptr},
        {"2015-03-07", nullptr},
        {"2015-03-07 08:05", nullptr},
        {"20150307 08:05:09", nullptr},
        {"2015-0307 08:05:09", nullptr},
        {"2015-02-29 00:00:00", nullptr},
        {"2015-13-01 00:00:00", nullptr},
        {"2015-00-01 00:00:00", nullptr},
        {"2015-01-00 00:00:00", nullptr},
        {"2015-01-01 24:00:00", nullptr},
        {"2015-01-01 00:60:00", nullptr},
        {"2015-01-01 00:00:60", nullptr},
        {"2015-01-01 -1:00:00", nullptr},
        {"2015-01-01 00:00:09x", nullptr},
        {"2015-01-01 00:00:09.", nullptr},
        {"2015x-01-01 00:00:00", nullptr},
        {"0-01-01 00:00:00", nullptr},
        {"99999999999-01-01 00:00:00", nullptr},
    };
    // Capturing the output checks that refusals print nothing to the console.
    korvath_test::OutputCapture capture;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text == nullptr ? "(null)" : c.text);
        SYSTEMTIME st;
        int64_t time = -1;
        const bool parsed = Date::TryString_SYSTEMTIME(c.text, &st);
        EXPECT_EQ(Date::TryString_Time(c.text, &time), parsed);
        // On refusal the time output is left as it was, -1 here.
        if (c.expected == nullptr) {
            EXPECT_FALSE(parsed);
            EXPECT_EQ(time, -1);
            continue;
        }
        ASSERT_TRUE(parsed);
        EXPECT_EQ(Date::SYSTEMTIME_String(st), c.expected);
        // The weekday is filled in too, and it matches what the asserting parser gives.
        EXPECT_EQ(st.wDayOfWeek, Date::String_SYSTEMTIME(c.expected).wDayOfWeek);
        EXPECT_EQ(time, Date::String_Time(c.expected));
    }
    EXPECT_TRUE(capture.ConsoleLines().empty());
}

TEST_F(DateTest, CountsLocalDayBoundaries) {
    // Counting is by local midnights crossed, and a midnight reached exactly is not counted yet.
    // 23:00 to the next 00:00:00 is 0 days, but to 00:00:01 it is 1.
    const int64_t eleven = Shanghai(2015, 3, 7, 23, 0, 0);
    struct Case {
        int64_t t1, t2;
        int days;
    };
    const Case cases[] = {
        {eleven, eleven, 0},
        {eleven, Shanghai(2015, 3, 7, 23, 59, 59), 0},
        {Shanghai(2015, 3, 7, 0, 0, 0), Shanghai(2015, 3, 7, 23, 59, 59), 0},
        {eleven, Shanghai(2015, 3, 8, 0, 0, 0), 0},  // exactly the first midnight
        {eleven, Shanghai(2015, 3, 8, 0, 0, 1), 1},
        {eleven, Shanghai(2015, 3, 9, 0, 0, 0), 2},
        {eleven, Shanghai(2015, 3, 9, 0, 0, 1), 2},
        // The first midnight after the earlier time still counts to its day.
        {Shanghai(2015, 3, 7, 0, 0, 0), Shanghai(2015, 3, 8, 0, 0, 0), 0},
        {Shanghai(2015, 3, 7, 0, 0, 0), Shanghai(2015, 3, 8, 0, 0, 1), 1},
        {Shanghai(2015, 2, 28, 12, 0, 0), Shanghai(2015, 3, 1, 12, 0, 0), 1},
        {Shanghai(2015, 1, 1, 0, 0, 0), Shanghai(2016, 1, 1, 0, 0, 0), 365},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(Date::Time_String(c.t1) + " to " + Date::Time_String(c.t2));
        EXPECT_EQ(Date::GetIntervalDays(c.t1, c.t2), c.days);
        // Swapping the arguments negates the count.
        EXPECT_EQ(Date::GetIntervalDays(c.t2, c.t1), -c.days);
    }
}

TEST_F(DateTest, KnowsLeapYearsAndMonthLengths) {
    // Century years are leap only when divisible by 400: 2000 is, 1900 is not.
    EXPECT_TRUE(Date::IsLeapYear(2000));
    EXPECT_TRUE(Date::IsLeapYear(2024));
    EXPECT_FALSE(Date::IsLeapYear(1900));
    EXPECT_FALSE(Date::IsLeapYear(2015));

    struct Case {
        int year;
        unsigned month;
        int days;
    };
    const Case cases[] = {{2000, 2, 29}, {1900, 2, 28},  {2015, 2, 28}, {2024, 2, 29},
                          {2015, 1, 31}, {2015, 4, 30},  {2015, 7, 31}, {2015, 8, 31},
                          {2015, 9, 30}, {2015, 11, 30}, {2015, 12, 31}};
    for (const Case& c : cases) {
        EXPECT_EQ(Date::GetNumDays(c.year, c.month), c.days) << c.year << "-" << c.month;
    }
    // Months outside 1 to 12 assert, reporting the value given.
    ExpectAssertion([] { Date::GetNumDays(2015, 13); }, "Date::GetNumDays 参数错误:nMonth==13");
    ExpectAssertion([] { Date::GetNumDays(2015, 0); }, "Date::GetNumDays 参数错误:nMonth==0");
}

TEST_F(DateTest, GivesTheDayOfTheWeek) {
    struct Case {
        unsigned year, month, day;
        int weekDay;
    };
    // Sunday is 0: 1 March 2015 gives 0 and 1970-01-01, a Thursday, gives 4.
    const Case cases[] = {{2015, 1, 1, 4},   {2015, 3, 1, 0},  {2000, 1, 2, 0}, {2015, 3, 7, 6},
                          {2015, 3, 9, 1},   {2024, 2, 29, 4}, {1900, 3, 1, 4}, {2015, 12, 31, 4},
                          {2024, 12, 31, 2}, {1970, 1, 1, 4}};
    for (const Case& c : cases) {
        EXPECT_EQ(Date::GetWeekDay(c.year, c.month, c.day), c.weekDay)
            << c.year << "-" << c.month << "-" << c.day;
    }
    ExpectAssertion([] { Date::GetWeekDay(2015, 0, 1); }, "Date::GetWeekDay 参数错误:nMonth==0");
    ExpectAssertion([] { Date::GetWeekDay(2015, 13, 1); }, "Date::GetWeekDay 参数错误:nMonth==13");
    ExpectAssertion([] { Date::GetWeekDay(2015, 1, 0); }, "Date::GetWeekDay 参数错误:nDay==0");
    ExpectAssertion([] { Date::GetWeekDay(2015, 2, 29); },
                    "Date::GetWeekDay 参数错误:2015年2月没有29天");
    ExpectAssertion([] { Date::GetWeekDay(2015, 4, 31); },
                    "Date::GetWeekDay 参数错误:2015年4月没有31天");
}

TEST_F(DateTest, CountsSecondsToAMoment) {
    SetNow(2015, 3, 7, 8, 5, 9);
    // GetTime gives seconds from now to the given local time, negative for the past. One year
    // back, across a February with 28 days, is -365 days.
    EXPECT_EQ(Date::GetTime(2015, 3, 7, 8, 5, 10), 1);
    EXPECT_EQ(Date::GetTime(2015, 3, 7, 8, 5, 9), 0);
    EXPECT_EQ(Date::GetTime(2015, 3, 7, 8, 5, 8), -1);
    EXPECT_EQ(Date::GetTime(2015, 3, 8, 8, 5, 9), 86400);
    EXPECT_EQ(Date::GetTime(2014, 3, 7, 8, 5, 9), -365 * 86400);

    // Checked in this order; a negative value counts as too large.
    struct Case {
        int year;
        unsigned month, day, hour, minute, second;
        const char* message;
    };
    // The month is checked first, so month 0 is reported even though day, hour, minute and second
    // are also out of range here.
    const Case cases[] = {
        {2015, 0, 0, 99, 99, 99, "Date::GetTime 参数错误:nMonth==0"},
        {2015, 13, 1, 0, 0, 0, "Date::GetTime 参数错误:nMonth==13"},
        {2015, 2, 0, 99, 99, 99, "Date::GetTime 参数错误:nDay==0"},
        {2015, 2, 29, 99, 99, 99, "Date::GetTime 参数错误:2015年2月没有29天"},
        {2015, 2, 28, 24, 99, 99, "Date::GetTime 参数错误:nHour==24"},
        {2015, 2, 28, static_cast<unsigned>(-1), 0, 0, "Date::GetTime 参数错误:nHour==-1"},
        {2015, 2, 28, 23, 60, 99, "Date::GetTime 参数错误:nMinute==60"},
        {2015, 2, 28, 23, 59, 60, "Date::GetTime 参数错误:nSecond==60"},
    };
    for (const Case& c : cases) {
        ExpectAssertion([&] { Date::GetTime(c.year, c.month, c.day, c.hour, c.minute, c.second); },
                        c.message);
    }
}

TEST_F(DateTest, CountsDownToTheNextTimeOfDay) {
    struct Case {
        int hour, minute, second;  // now, on 2015-03-07
        unsigned targetHour, targetMinute, targetSecond;
        int expected;
    };
    // The countdown is always positive. At the target itself it is a full day, and a target
    // earlier in the day wraps to tomorrow: 12:00 to 00:00 is 12 * 3600.
    const Case cases[] = {
        {23, 58, 0, 23, 58, 0, 86400},  // exactly at the target: a full day
        {23, 57, 59, 23, 58, 0, 1},    {23, 58, 1, 23, 58, 0, 86399},
        {5, 0, 0, 6, 0, 0, 3600},      {0, 0, 0, 0, 0, 0, 86400},
        {23, 59, 59, 0, 0, 0, 1},      {12, 0, 0, 0, 0, 0, 12 * 3600},
    };
    for (const Case& c : cases) {
        SetNow(2015, 3, 7, c.hour, c.minute, c.second);
        EXPECT_EQ(Date::GetDayTime(c.targetHour, c.targetMinute, c.targetSecond), c.expected)
            << c.hour << ":" << c.minute << ":" << c.second;
    }
    // Hours, minutes and seconds one past their last value assert.
    ExpectAssertion([] { Date::GetDayTime(24, 0, 0); }, "Date::GetDayTime 参数错误:nHour==24");
    ExpectAssertion([] { Date::GetDayTime(0, 60, 0); }, "Date::GetDayTime 参数错误:nMinute==60");
    ExpectAssertion([] { Date::GetDayTime(0, 0, 60); }, "Date::GetDayTime 参数错误:nSecond==60");
}

TEST_F(DateTest, CountsDownToTheNextMomentOfTheWeek) {
    struct Case {
        int day, hour, minute, second;  // now, in March 2015 (the 9th is a Monday)
        unsigned week, targetHour;
        int expected;
    };
    // Week days here run from 1 for Monday to 7 for Sunday. The count wraps to next week and is a
    // full week when now is the target: Wednesday 06:00 to Wednesday 05:00 is one hour short of
    // seven days.
    const Case cases[] = {
        {9, 0, 0, 0, 1, 0, 604800},  // Monday 00:00 at Monday 00:00: a full week
        {8, 23, 59, 59, 1, 0, 1},    // Sunday night
        {9, 0, 0, 1, 1, 0, 604799},
        {7, 12, 0, 0, 6, 13, 3600},             // Saturday noon to Saturday 13:00
        {7, 12, 0, 0, 7, 12, 86400},            // to Sunday noon
        {8, 6, 0, 0, 1, 6, 86400},              // Sunday 06:00 to Monday 06:00
        {10, 0, 0, 0, 1, 0, 6 * 86400},         // Tuesday to next Monday
        {11, 6, 0, 0, 3, 5, 7 * 86400 - 3600},  // Wednesday 06:00 to Wednesday 05:00
    };
    for (const Case& c : cases) {
        SetNow(2015, 3, c.day, c.hour, c.minute, c.second);
        EXPECT_EQ(Date::GetWeekTime(c.week, c.targetHour, 0, 0), c.expected)
            << "day " << c.day << " " << c.hour << ":" << c.minute << ":" << c.second;
    }
    // A week day outside 1 to 7 asserts.
    ExpectAssertion([] { Date::GetWeekTime(0, 0, 0, 0); }, "Date::GetWeekTime 参数错误:nWeek==0");
    ExpectAssertion([] { Date::GetWeekTime(8, 0, 0, 0); }, "Date::GetWeekTime 参数错误:nWeek==8");
    ExpectAssertion([] { Date::GetWeekTime(1, 24, 0, 0); }, "Date::GetWeekTime 参数错误:nHour==24");
    ExpectAssertion([] { Date::GetWeekTime(1, 0, 60, 0); },
                    "Date::GetWeekTime 参数错误:nMinute==60");
    ExpectAssertion([] { Date::GetWeekTime(1, 0, 0, 60); },
                    "Date::GetWeekTime 参数错误:nSecond==60");
}

TEST_F(DateTest, CountsDownToADayOfTheMonth) {
    SetNow(2015, 3, 7, 8, 0, 0);
    // Later on the same day: 08:00 to 09:00 is 3600.
    EXPECT_EQ(Date::GetMonthTime(7, 9, 0, 0), 3600);
    EXPECT_EQ(Date::GetMonthTime(8, 8, 0, 0), 86400);
    // Passed, or exactly now: the same day of next month.
    EXPECT_EQ(Date::GetMonthTime(7, 8, 0, 0), 31 * 86400);
    // Day 1 has passed this month, so the target is 1 April, 31 - 7 + 1 = 25 days on.
    EXPECT_EQ(Date::GetMonthTime(1, 8, 0, 0), 25 * 86400);

    SetNow(2015, 12, 20, 0, 0, 0);
    // Once the day has passed in December, the target is in January of the next year.
    EXPECT_EQ(Date::GetMonthTime(10, 0, 0, 0), Shanghai(2016, 1, 10, 0, 0, 0) - Date::GetNowTime());

    // Days after 28 are refused, since not every month has them; day 0 gets past this check and is
    // reported with GetTime's message.
    ExpectAssertion([] { Date::GetMonthTime(29, 0, 0, 0); },
                    "Date::GetMonthTime 参数错误:nDay==29");
    ExpectAssertion([] { Date::GetMonthTime(0, 0, 0, 0); }, "Date::GetTime 参数错误:nDay==0");
    ExpectAssertion([] { Date::GetMonthTime(1, 24, 0, 0); },
                    "Date::GetMonthTime 参数错误:nHour==24");
    ExpectAssertion([] { Date::GetMonthTime(1, 0, 60, 0); },
                    "Date::GetMonthTime 参数错误:nMinute==60");
    ExpectAssertion([] { Date::GetMonthTime(1, 0, 0, 60); },
                    "Date::GetMonthTime 参数错误:nSecond==60");
}

TEST_F(DateTest, CountsDownToTheLastDayOfTheMonth) {
    SetNow(2024, 2, 10, 0, 0, 0);
    // From 10 February to the 29th at the same time of day: 29 - 10 = 19 days.
    EXPECT_EQ(Date::GetMonthLastDayTime(0, 0, 0), 19 * 86400);  // the 29th, a leap year

    SetNow(2015, 2, 28, 23, 0, 0);
    EXPECT_EQ(Date::GetMonthLastDayTime(23, 30, 0), 1800);
    // 23:00 on the last day is exactly now, so the count moves on to 31 March: 31 days.
    EXPECT_EQ(Date::GetMonthLastDayTime(23, 0, 0), 31 * 86400);  // to March 31st

    // December, the last day's time passed: January 31st of the next year.
    SetNow(2015, 12, 31, 23, 59, 0);
    EXPECT_EQ(Date::GetMonthLastDayTime(12, 0, 0),
              Shanghai(2016, 1, 31, 12, 0, 0) - Date::GetNowTime());

    ExpectAssertion([] { Date::GetMonthLastDayTime(24, 0, 0); },
                    "Date::GetMonthLastDayTime 参数错误:nHour==24");
    ExpectAssertion([] { Date::GetMonthLastDayTime(0, 60, 0); },
                    "Date::GetMonthLastDayTime 参数错误:nMinute==60");
    ExpectAssertion([] { Date::GetMonthLastDayTime(0, 0, 60); },
                    "Date::GetMonthLastDayTime 参数错误:nSecond==60");
}

TEST_F(DateTest, ConvertsSecondsOfTheDay) {
    struct Case {
        const char* text;
        int seconds;
    };
    const Case readCases[] = {
        {"1:1:1", 3661}, {"00:00:00", 0}, {"23:59:59", 86399}, {"6:0:0", 21600}, {"8:30", 30600},
        {"8", 28800},    {"", 0},         {nullptr, 0},
    };
    for (const Case& c : readCases) {
        // Missing minutes and seconds read as 0, and empty or null text gives 0. For example,
        // "8:30" is 8 * 3600 + 30 * 60 = 30600.
        EXPECT_EQ(Date::String_DaySeconds(c.text), c.seconds) << (c.text ? c.text : "(null)");
    }

    const Case writeCases[] = {
        {"1:1:1", 3661}, {"0:0:0", 0}, {"23:59:59", 86399}, {"23:58:0", 86280}};
    for (const Case& c : writeCases) {
        SCOPED_TRACE(c.seconds);
        // Fields are written without leading zeros, so 86280 is "23:58:0".
        EXPECT_EQ(Date::DaySeconds_String(c.seconds), c.text);
    }
    EXPECT_EQ(Date::MakeDaySeconds(1, 1, 1), 3661);
    EXPECT_EQ(Date::MakeDaySeconds(23, 59, 59), 86399);
}

TEST_F(DateTest, TryParseOfSecondsOfTheDayRefusesBadText) {
    int seconds = -1;
    // The Try form needs all three fields, each in range, with nothing after them.
    EXPECT_TRUE(Date::TryString_DaySeconds("1:1:1", &seconds));
    EXPECT_EQ(seconds, 3661);
    EXPECT_TRUE(Date::TryString_DaySeconds("23:59:59", &seconds));
    EXPECT_EQ(seconds, 86399);

    seconds = -1;
    for (const char* bad :
         {"", "8", "8:30", "24:00:00", "0:60:0", "0:0:60", "-1:0:0", "1:1:1x", "a:b:c", "1::1"}) {
        EXPECT_FALSE(Date::TryString_DaySeconds(bad, &seconds)) << bad;
    }
    EXPECT_FALSE(Date::TryString_DaySeconds(nullptr, &seconds));
    // Refusals leave the output untouched.
    EXPECT_EQ(seconds, -1);
}

}  // namespace
