/*
 * Checks the free functions that turn a DbCell into int32, int64, double, text or time, and that
 * convert OLE dates to and from SYSTEMTIME. Small builders make cells of each kind, and a default
 * DbCell stands for an empty value. Numbers from reals and from text round half to even, and they
 * convert only when the whole text parses and the result fits the target range.
 */
#include "framework/runtime/db/db_value.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "framework/foundation/date.h"

namespace {

using Talvik::DbCell;
using Talvik::SYSTEMTIME;

// Each builder sets the type tag and the one field that goes with it; the other fields keep their
// defaults.
DbCell Real(double value) {
    DbCell cell;
    cell.type = DbCell::Type::Real;
    cell.real = value;
    return cell;
}

DbCell Integer(int64_t value) {
    DbCell cell;
    cell.type = DbCell::Type::Integer;
    cell.integer = value;
    return cell;
}

DbCell Text(const std::string& value) {
    DbCell cell;
    cell.type = DbCell::Type::Text;
    cell.text = value;
    return cell;
}

// Both signs round halves to the even neighbour: -0.5 gives 0 and -1.5 gives -2. Values just off a
// half, such as 2.4999 and 2.5001, go to the nearer integer.
TEST(DbValueTest, FloatingToIntegerRoundsHalfToEven) {
    const std::pair<double, int> cases[] = {
        {0.5, 0},   {1.5, 2},   {2.5, 2},    {3.5, 4},    {-0.5, 0},
        {-1.5, -2}, {-2.5, -2}, {2.4999, 2}, {2.5001, 3}, {2.9999999999999996, 3},
    };
    for (const auto& [value, expected] : cases) {
        int result = -99;
        EXPECT_TRUE(Talvik::DbCellToInt32(Real(value), &result)) << value;
        EXPECT_EQ(result, expected) << value;
    }
}

TEST(DbValueTest, NumbersConvertOnlyWhenWholeAndInRange) {
    struct Case {
        DbCell cell;
        bool ok32;
        int64_t value;
        bool ok64;
    };
    // Text is trimmed and may be a decimal or an exponent, but it must be whole, decimal,
    // non-empty and finite, so "4x", "0x10" and "nan" fail. 2147483648 is one past the int32
    // maximum, so it fails int32 but fits int64. The real -2147483648.4 rounds to the int32
    // minimum. 9.3e18 is past the int64 maximum of about 9.22e18, so it fails both.
    const Case cases[] = {
        {DbCell(), true, 0, true},
        {Text(" 42 "), true, 42, true},
        {Text("-2.5"), true, -2, true},
        {Text("1e3"), true, 1000, true},
        {Text("4x"), false, 0, false},
        {Text(""), false, 0, false},
        {Text("0x10"), false, 0, false},
        {Text("nan"), false, 0, false},
        {Integer(2147483647), true, 2147483647, true},
        {Integer(2147483648), false, 2147483648, true},
        {Integer(INT64_MIN), false, INT64_MIN, true},
        {Text("9223372036854775807"), false, INT64_MAX, true},
        {Text("9223372036854775808"), false, 0, false},
        {Real(-2147483648.4), true, -2147483648, true},
        {Real(9.3e18), false, 0, false},
        {Real(1.0 / 0.0), false, 0, false},
    };
    for (const Case& c : cases) {
        int narrow = 0;
        int64_t wide = 0;
        // The cell's text labels each failure, so the failing case can be told apart.
        const std::string shown = Talvik::DbCellText(c.cell);
        EXPECT_EQ(Talvik::DbCellToInt32(c.cell, &narrow), c.ok32) << shown;
        if (c.ok32) {
            EXPECT_EQ(narrow, c.value) << shown;
        }
        EXPECT_EQ(Talvik::DbCellToInt64(c.cell, &wide), c.ok64) << shown;
        if (c.ok64) {
            EXPECT_EQ(wide, c.value) << shown;
        }
    }
    double real = 0;
    EXPECT_TRUE(Talvik::DbCellToDouble(Text("2.25"), &real));
    EXPECT_DOUBLE_EQ(real, 2.25);
    EXPECT_FALSE(Talvik::DbCellToDouble(Text("two"), &real));
}

TEST(DbValueTest, TextOfEachKind) {
    EXPECT_EQ(Talvik::DbCellText(DbCell()), "");
    EXPECT_EQ(Talvik::DbCellText(Integer(-7)), "-7");
    EXPECT_EQ(Talvik::DbCellText(Real(2.5)), "2.5");
    // 0.1 + 0.2 is 0.30000000000000004 as a double, yet the text is 0.3, so reals print with fewer
    // than 17 significant digits.
    EXPECT_EQ(Talvik::DbCellText(Real(0.1 + 0.2)), "0.3");
}

TEST(DbValueTest, OleDatesConvertBothWays) {
    // The whole part counts days and the fraction adds the time of day, so 2.5 is noon two days
    // after day 0. For negative dates the fraction still runs forward: -1.25 is one day back at
    // 06:00. A result within a fraction of a second of midnight rounds up to the next day. Values
    // as far out as 3e6 and -7e5 are refused.
    const std::pair<double, std::string> cases[] = {
        {0.0, "1899-12-30 00:00:00"},
        {-1.25, "1899-12-29 06:00:00"},
        {2.5, "1900-01-01 12:00:00"},
        {42070.336909722, "2015-03-07 08:05:09"},
        {42070.99999999, "2015-03-08 00:00:00"},  // rounds to the second
    };
    for (const auto& [date, text] : cases) {
        SYSTEMTIME time;
        ASSERT_TRUE(Talvik::OleDateToSystemTime(date, &time)) << date;
        EXPECT_EQ(Talvik::Date::SYSTEMTIME_String(time), text) << date;
    }
    for (const double date : {0.0, -1.25, 2.5, 42070.25}) {
        SCOPED_TRACE(date);
        SYSTEMTIME time;
        ASSERT_TRUE(Talvik::OleDateToSystemTime(date, &time));
        EXPECT_DOUBLE_EQ(Talvik::SystemTimeToOleDate(time), date);
    }
    SYSTEMTIME time;
    EXPECT_FALSE(Talvik::OleDateToSystemTime(3e6, &time));
    EXPECT_FALSE(Talvik::OleDateToSystemTime(-7e5, &time));
}

TEST(DbValueTest, TimesFromTextAndNumbers) {
    SYSTEMTIME time;
    // Milliseconds in text are dropped, not rounded: .750 still gives :09, and wMilliseconds is 0.
    ASSERT_TRUE(Talvik::DbCellToTime(Text("2015-03-07 08:05:09.750"), &time));
    EXPECT_EQ(Talvik::Date::SYSTEMTIME_String(time), "2015-03-07 08:05:09");
    EXPECT_EQ(time.wMilliseconds, 0);
    ASSERT_TRUE(Talvik::DbCellToTime(Real(2.5), &time));
    EXPECT_EQ(Talvik::Date::SYSTEMTIME_String(time), "1900-01-01 12:00:00");
    EXPECT_FALSE(Talvik::DbCellToTime(Text("soon"), &time));
}

}  // namespace
