#pragma once
// The one place the system reads the time of day. Tests set it; everything else
// (log stamps, dates, timer due times) reads it. Any thread.
// Local time is the machine's zone with daylight saving treated as not in force,
// so every local day has 86,400 seconds.

#include <cstdint>

namespace Talvik {

// Broken-down local time, in the fields of the Windows SYSTEMTIME its callers read.
struct SYSTEMTIME {
    uint16_t wYear = 0;
    uint16_t wMonth = 0;
    uint16_t wDayOfWeek = 0;  // 0 = Sunday
    uint16_t wDay = 0;
    uint16_t wHour = 0;
    uint16_t wMinute = 0;
    uint16_t wSecond = 0;
    uint16_t wMilliseconds = 0;
};

class Clock {
  public:
    // Milliseconds since 1970-01-01 00:00:00 UTC.
    static int64_t NowMilliseconds();
    // Seconds since 1970-01-01 00:00:00 UTC.
    static int64_t NowSeconds();
    // The current local time.
    static SYSTEMTIME LocalNow();

    // Offset of the standard (non-daylight) local time from UTC, in seconds east.
    static int64_t LocalOffsetSeconds();
    // Converts between UTC seconds and broken-down local time (daylight saving ignored).
    static SYSTEMTIME ToLocal(int64_t utcSeconds, int milliseconds = 0);
    static int64_t FromLocal(const SYSTEMTIME& local);

    // Freezes the clock at the given time (milliseconds since the epoch) until reset.
    static void SetForTest(int64_t milliseconds);
    static void AdvanceForTest(int64_t milliseconds);
    static void ResetForTest();
};

}  // namespace Talvik
