#pragma once
// One cell of a result row, as either backend delivers it, and the conversions the
// cursor's readers apply, done by hand the way OLE Automation's variant conversions
// do them: floating to integer rounds half to even, text converts only when the whole
// text is a number, a value out of the target's range fails, times carry no
// milliseconds. Any thread; no state.

#include <cstdint>
#include <string>

#include "framework/foundation/clock.h"

namespace Talvik {

struct DbCell {
    enum class Type : uint8_t { Null, Integer, Real, Text, Time };

    Type type = Type::Null;
    int64_t integer = 0;
    double real = 0;
    std::string text;  // GBK
    SYSTEMTIME time;   // local, wMilliseconds 0
};

// The text of a value stored in a number or time column by a database that keeps any
// value in any column (SQLite), in cell->text, made the cell it stands for: a number
// text an integer or a real, a date-time text a time, a blank text NULL (as the driver
// read it); anything else stays text, which the conversions judge as they judge text.
// Date-time texts are "YYYY-MM-DD", "YYYY-MM-DD hh:mm" and "YYYY-MM-DD hh:mm:ss", with
// "T" for the blank and a fraction of a second allowed, as SQLite writes them.
void DbCellFromStoredText(bool timeColumn, DbCell* cell);

// NULL is ""; a real is written with 15 significant digits; a time as the date-time
// text "YYYY-MM-DD hh:mm:ss".
std::string DbCellText(const DbCell& cell);
// NULL is 0. false when the value does not convert.
bool DbCellToInt32(const DbCell& cell, int* value);
bool DbCellToInt64(const DbCell& cell, int64_t* value);
bool DbCellToDouble(const DbCell& cell, double* value);
// NULL is the current local time; a number is an OLE Automation date (days since
// 1899-12-30), rounded to the second; text is a date-time text or such a number. A
// number outside the years 100 to 9999 leaves the current local time, as the platform
// call it replaces left its record untouched. false when the value does not convert.
bool DbCellToTime(const DbCell& cell, SYSTEMTIME* value);

// OLE Automation dates (days since 1899-12-30, the time of day as the fraction).
double SystemTimeToOleDate(const SYSTEMTIME& time);
bool OleDateToSystemTime(double date, SYSTEMTIME* time);

}  // namespace Talvik
