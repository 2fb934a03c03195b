#pragma once

#include <cstdint>

// The factorial nearest to n among 2! ... 13!, ties to the smaller.
// The table is 64-bit because 13! and 12! + 13! do not fit an int; the midpoint of 12! and 13!
// lies above INT_MAX, so every int gets one of 2! ... 12! and the result always fits.
inline int det(int n) {
    std::int64_t a[12];
    std::int64_t k = 2;
    a[0] = 2;
    for (int i = 1; i <= 11; ++i) {
        k *= i + 2;
        a[i] = k;
        const std::int64_t lo = a[i - 1], hi = a[i], mid = (lo + hi) / 2;
        if (lo <= n && n <= mid) return static_cast<int>(lo);
        if (mid < n && n <= hi) return static_cast<int>(hi);
    }
    return 2;  // only n < 2 gets here, and 2! is the nearest to it
}
