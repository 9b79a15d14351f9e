/*
 * Turns message counts per column into messages a second. It first settles where the log ends,
 * from the mean gap between messages or from now, then divides a column's count by the time the
 * log covers in it.
 */
#include "platform/graphcontrol/GraphRates.h"

#include <algorithm>
#include <limits>

namespace detail {

std::vector<double> RatesOf(const std::vector<GraphColumn>& columns, std::int64_t from,
                            std::int64_t step, std::int64_t first, std::int64_t last,
                            std::int64_t now) {
    const std::size_t count = columns.size();
    std::vector<double> rates(count, std::numeric_limits<double>::quiet_NaN());
    // Microseconds of column i that lie within [first, end); 0 when the two do not meet.
    auto covered = [&](std::size_t i, std::int64_t end) {
        const std::int64_t start = from + static_cast<std::int64_t>(i) * step;
        return std::max<std::int64_t>(0, std::min(start + step, end) - std::max(start, first));
    };
    // The mean gap between messages in view: n messages span n - 1 gaps.
    std::int64_t span = 0;
    std::uint64_t messages = 0;
    for (std::size_t i = 0; i < count; ++i) {
        if (covered(i, last + 1) > 0) {
            span += covered(i, last + 1);
            messages += columns[i].count;
        }
    }
    const std::int64_t gap =
        messages > 1 ? span / static_cast<std::int64_t>(messages - 1) : std::int64_t{0};
    // With messages at 0, 1, 2 and 3 s the gap is 1 s and the end 4 s, so two columns of 2 s
    // holding 2 messages each both give 1 a second.
    const std::int64_t end = std::max(now, last + std::max<std::int64_t>(gap, 1));
    for (std::size_t i = 0; i < count; ++i) {
        const std::int64_t part = covered(i, end);
        // Stays NaN, unlike a column inside the log without messages, whose rate is 0.
        if (part == 0) {
            continue;
        }
        double taken = static_cast<double>(columns[i].count);
        std::int64_t over = part;
        if (part < step) {
            const std::int64_t start = from + static_cast<std::int64_t>(i) * step;
            // For column 0, i - 1 wraps to the largest size_t, which the test against count then
            // rejects.
            const std::size_t inside = start < first ? i + 1 : i - 1;
            if (inside < count && covered(inside, end) > 0) {
                taken += static_cast<double>(columns[inside].count);
                over += covered(inside, end);
            }
        }
        // A log shorter than a column: its count over the whole column, as no rate is surer.
        rates[i] = taken * 1e6 / static_cast<double>(std::max(over, step));
    }
    return rates;
}

} // namespace detail
