#pragma once
// Arithmetic on the values players, heroes, skills and buffs carry: an amount from a data
// file, a stored row or a reward can be anything, and a wrapped value would turn a gain
// into a loss. Sums and products stop at the ends of their range instead. Stateless.

#include <climits>
#include <cstdint>

namespace saturated {

// n held to int's range.
inline int ToInt(int64_t n) {
    return n < INT_MIN ? INT_MIN : (n > INT_MAX ? INT_MAX : static_cast<int>(n));
}

inline int Add(int a, int b) {
    return ToInt(static_cast<int64_t>(a) + b);
}

inline int64_t Add(int64_t a, int64_t b) {
    int64_t sum = 0;
    if (__builtin_add_overflow(a, b, &sum))
        return b > 0 ? INT64_MAX : INT64_MIN;
    return sum;
}

// -n; the lowest number has no negation and gives the highest.
inline int64_t Negate(int64_t n) {
    return n == INT64_MIN ? INT64_MAX : -n;
}

// a + b × n, computed exactly and then held to the 64-bit range.
inline int64_t AddTimes(int64_t a, int64_t b, int64_t n) {
    const __int128 exact = static_cast<__int128>(a) + static_cast<__int128>(b) * n;
    if (exact > INT64_MAX)
        return INT64_MAX;
    if (exact < INT64_MIN)
        return INT64_MIN;
    return static_cast<int64_t>(exact);
}

}  // namespace saturated
