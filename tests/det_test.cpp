#include "det.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <iterator>
#include <vector>
#if HAVE_THREADS
#include <thread>
#endif

namespace {

// The whole mapping of int arguments, written out independently of det: each range runs from
// the previous range's last argument + 1 (INT_MIN for the first) to its own last.
struct Range {
    int last, result;
};
constexpr Range ranges[] = {
    {4, 2},
    {15, 6},
    {72, 24},
    {420, 120},
    {2880, 720},
    {22680, 5040},
    {201600, 40320},
    {1995840, 362880},
    {21772800, 3628800},
    {259459200, 39916800},
    {INT_MAX, 479001600},
};

TEST(Det, BothEndsOfEveryRange) {
    int first = INT_MIN;
    for (const Range& r : ranges) {
        EXPECT_EQ(det(first), r.result) << "n = " << first;
        EXPECT_EQ(det(r.last), r.result) << "n = " << r.last;
        if (r.last < INT_MAX) first = r.last + 1;
    }
}

TEST(Det, Cases) {
    struct Case {
        int n, want;
    };
    const Case cases[] = {
        // Below 2! nothing is nearer than 2!.
        {INT_MIN + 1, 2},
        {-1, 2},
        {0, 2},
        {1, 2},
        {3, 2},
        // Each of 2! ... 12! is its own answer.
        {2, 2},
        {6, 6},
        {24, 24},
        {120, 120},
        {720, 720},
        {5040, 5040},
        {40320, 40320},
        {362880, 362880},
        {3628800, 3628800},
        {39916800, 39916800},
        {479001600, 479001600},
        // Above 12! the answer stays 12!: 13! lies beyond every int.
        {479001601, 479001600},
        {INT_MAX - 1, 479001600},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(det(c.n), c.want) << "n = " << c.n;
    }
}

// Every one of the 2^32 arguments, split over the cores where there are threads.
TEST(Det, EveryInt) {
    struct Tally {
        std::int64_t wrong = 0, first_wrong = 0;
    };
    // The arguments from begin up to end, against the table.
    const auto sweep = [](std::int64_t begin, std::int64_t end) {
        Tally tally;
        const Range* r = std::begin(ranges);
        for (std::int64_t v = begin; v < end; ++v) {
            const int n = static_cast<int>(v);
            while (n > r->last) ++r;
            if (det(n) != r->result && tally.wrong++ == 0) tally.first_wrong = n;
        }
        return tally;
    };
    constexpr std::int64_t count = std::int64_t{1} << 32;
#if HAVE_THREADS
    const unsigned workers = std::max(1u, std::thread::hardware_concurrency());
#else
    const unsigned workers = 1;
#endif
    std::vector<Tally> tallies(workers);
    const auto share = [&](unsigned w) { return INT_MIN + count * w / workers; };
#if HAVE_THREADS
    std::vector<std::thread> threads;
    for (unsigned w = 0; w < workers; ++w) {
        threads.emplace_back([&, w] { tallies[w] = sweep(share(w), share(w + 1)); });
    }
    for (std::thread& t : threads) t.join();
#else
    tallies[0] = sweep(share(0), share(1));
#endif
    for (const Tally& t : tallies) {
        EXPECT_EQ(t.wrong, 0) << "first wrong answer at n = " << t.first_wrong;
    }
}

}  // namespace
