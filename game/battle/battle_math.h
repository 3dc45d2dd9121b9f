#pragma once
// The battle's double formulas end in integers: truncated toward zero and held to the
// 64-bit range (NaN as 0), so no value a buff or the data drive far out of range wraps
// or is undefined. Stateless; any thread.

#include <cmath>
#include <cstdint>

namespace battle_math {

inline int64_t Truncate(double value) {
    if (std::isnan(value))
        return 0;
    // 2^63 is exact in double; every double below it converts.
    if (value >= 9223372036854775808.0)
        return INT64_MAX;
    if (value <= -9223372036854775808.0)
        return INT64_MIN;
    return static_cast<int64_t>(value);
}

}  // namespace battle_math
