// The graph's value scales and rates, for numbers devices really send: nanosecond times past
// 2^53, values near the largest double and below the smallest normal one, constants; and rates
// that stay steady up to the edges of a log.
#include "platform/graphcontrol/GraphScale.h"
#include "platform/graphcontrol/GraphRates.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <set>
#include <string>
#include <vector>

namespace {

using detail::RatesOf;
using detail::TickText;
using detail::ValueRange;
using detail::ValueTicks;

TEST(GraphScale, EveryRangeOfFiniteValuesGetsAFiniteScaleWithTicksToTellApart) {
    constexpr double kLargest = std::numeric_limits<double>::max();
    constexpr double kDenormal = std::numeric_limits<double>::denorm_min();
    // Near 1.718e18 neighbouring doubles stand 256 apart, so the first row's ends have no double
    // between them. The constant rows start with least equal to most, which leaves ValueRange to
    // make a range out of a single value.
    const struct {
        const char* name;
        double least, most;
    } rows[] = {
        {"nanosecond times 256 apart", 1718000000000000000.0, 1718000000000000256.0},
        {"a constant past 2^53", 1718000000000000000.0, 1718000000000000000.0},
        {"either side of 2^53", 9007199254740991.0, 9007199254740993.0},
        {"a constant zero", 0, 0},
        {"a small constant", 21.5, 21.5},
        {"near the largest double", 1e300, 1.0000000001e300},
        {"the whole range of doubles", -kLargest, kLargest},
        {"the largest double alone", kLargest, kLargest},
        {"denormals", kDenormal, 4 * kDenormal},
        {"a denormal constant", 1e-310, 1e-310},
        {"an ordinary span", -3.5, 12.25},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // ValueRange changes its arguments in place, so it works on copies; the row keeps the
        // original values for the checks that the scale still covers them.
        double least = row.least, most = row.most;
        ValueRange(least, most);
        ASSERT_TRUE(std::isfinite(least) && std::isfinite(most));
        // Strictly less, even for a constant: the fraction below divides by the width, and
        // ValueTicks gives nothing for an empty range.
        ASSERT_LT(least, most);
        EXPECT_LE(least, row.least);
        EXPECT_GE(most, row.most);
        // Where a value stands in the pane is a finite fraction of it.
        const double fraction = (row.least / 2 - least / 2) / (most / 2 - least / 2);
        // Each term is halved before subtracting because most - least overflows to infinity when
        // the range spans all doubles. A NaN fails both comparisons, so it cannot slip through.
        EXPECT_TRUE(fraction >= 0 && fraction <= 1) << fraction;
        for (const int count : {1, 2, 7, 40}) {
            const std::vector<double> ticks = ValueTicks(least, most, count);
            // The count is a wish, not a promise: asking for 7 may give up to 10 ticks. Asking for
            // 1 may give none, but from 2 upwards there must be at least one.
            ASSERT_LE(ticks.size(), static_cast<std::size_t>(count) + 3);
            EXPECT_GE(ticks.size(), count >= 2 ? 1u : 0u) << count;
            std::set<std::string> labels;
            for (std::size_t i = 0; i < ticks.size(); ++i) {
                EXPECT_TRUE(std::isfinite(ticks[i]));
                if (i > 0) {
                    EXPECT_GT(ticks[i], ticks[i - 1]);
                }
                // A lone tick has no neighbour to measure from, so the width of the whole range
                // serves as its step.
                const double step = ticks.size() > 1 ? ticks[1] - ticks[0] : most - least;
                const CString label = TickText(ticks[i], step);
                labels.emplace(label.View().begin(), label.View().end());
            }
            // The set drops repeated labels, so it is smaller than the tick list as soon as two
            // ticks read the same.
            EXPECT_EQ(labels.size(), ticks.size()) << "each tick's label its own";
        }
    }
}

TEST(GraphScale, NoTicksForWhatIsNoRange) {
    constexpr double kInfinity = std::numeric_limits<double>::infinity();
    EXPECT_TRUE(ValueTicks(1, 1, 5).empty());
    EXPECT_TRUE(ValueTicks(2, 1, 5).empty());
    EXPECT_TRUE(ValueTicks(0, kInfinity, 5).empty());
    EXPECT_TRUE(ValueTicks(std::nan(""), 1, 5).empty());
    // The parser refuses what is not finite; a scale made of it anyway is the default one.
    double least = -kInfinity, most = kInfinity;
    ValueRange(least, most);
    EXPECT_EQ(least, 0);
    EXPECT_EQ(most, 1);
}

// A steady stream from first to last, as the levels count it into columns.
std::vector<GraphColumn> Steady(std::int64_t from, std::int64_t step, int columns,
                                std::int64_t first, std::int64_t last, std::int64_t gap) {
    std::vector<GraphColumn> out(static_cast<std::size_t>(columns));
    // Both ends are included. A time's column is its whole number of steps after from, so first
    // must not lie before from, and last must fall inside the final column; there is no bounds
    // check here.
    for (std::int64_t t = first; t <= last; t += gap) {
        out[static_cast<std::size_t>((t - from) / step)].Add(1);
    }
    return out;
}

TEST(GraphRates, ASteadyRateIsSteadyUpToTheEdges) {
    constexpr std::int64_t kSecond = 1'000'000;
    constexpr std::int64_t kFrom = 1'765'900'000 * kSecond;
    // Times are in microseconds. A now of 0 stands for a log that is not live and ends at its last
    // message; otherwise the log runs on to now.
    const struct {
        const char* name;
        std::int64_t first, last, gap, now;
        double rate;
    } rows[] = {
        {"20 a second, from and to mid-second", kFrom + 300'000, kFrom + 30'250'000, 50'000, 0, 20},
        {"10 a second, live, now just past a second", kFrom + 2 * kSecond, kFrom + 20 * kSecond,
         100'000, kFrom + 20 * kSecond + 50'000, 10},
        {"10 a second, live, now late in a second", kFrom + 2 * kSecond,
         kFrom + 20 * kSecond + 900'000, 100'000, kFrom + 20 * kSecond + 950'000, 10},
        {"4 a second on the columns' edges", kFrom + kSecond, kFrom + 25 * kSecond, kSecond / 4, 0,
         4},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const int columns = 40;
        const std::vector<GraphColumn> counts =
            Steady(kFrom, kSecond, columns, row.first, row.last, row.gap);
        const std::vector<double> rates =
            RatesOf(counts, kFrom, kSecond, row.first, row.last, row.now);
        int known = 0;
        for (int i = 0; i < columns; ++i) {
            const double rate = rates[static_cast<std::size_t>(i)];
            const std::int64_t start = kFrom + i * kSecond;
            const std::int64_t end = std::max(row.last, row.now);
            // A column counts as known if any part of it lies in the log. In the last row column 0
            // ends just as the log begins and is unknown, while column 25 starts exactly at the
            // last message and must still show 4.
            if (start + kSecond <= row.first || start > end) {
                EXPECT_TRUE(std::isnan(rate)) << "column " << i << " is outside the log";
                continue;
            }
            ++known;
            // Edge columns must be measured over the part the log covers. In the first row column
            // 0 holds 14 messages in its last 0.7 seconds: 14 / 0.7 is 20, but 14 over the full
            // second would miss the 6 percent tolerance.
            EXPECT_NEAR(rate, row.rate, row.rate * 0.06) << "column " << i;
        }
        // Guards against a result that is mostly unknown; the shortest row covers 19 columns.
        EXPECT_GT(known, 15);
    }
}

TEST(GraphRates, ADeviceGoneQuietFallsToNothingAndOneMessageIsOneInItsColumn) {
    constexpr std::int64_t kSecond = 1'000'000;
    std::vector<GraphColumn> counts(10);
    for (int i = 0; i < 10; ++i) {
        counts[1].Add(1); // ten in the second column
    }
    // Live: the columns after the last message count none up to now.
    std::vector<double> rates =
        RatesOf(counts, 0, kSecond, kSecond, kSecond + 900'000, 6 * kSecond);
    EXPECT_NEAR(rates[1], 10, 1);
    // Column 4 lies between the last message and now, so its silence is a known zero. Column 7
    // starts after now, at 6 seconds, and is unknown instead.
    EXPECT_EQ(rates[4], 0);
    EXPECT_TRUE(std::isnan(rates[7]));
    // One message alone: one a second, not one over a microsecond.
    std::vector<GraphColumn> one(3);
    one[1].Add(1);
    rates = RatesOf(one, 0, kSecond, kSecond + 5, kSecond + 5, 0);
    // First and last are the same instant here, so the span between messages is zero and cannot
    // serve as the divisor.
    EXPECT_EQ(rates[1], 1);
}

} // namespace
