// Messages a second from what columns of a rate series hold.
#pragma once

#include "platform/GraphSource.h"

#include <cstdint>
#include <vector>

namespace detail {

// The rate in columns [from + i * step, from + (i + 1) * step) of a log whose messages came from
// first to last, and which goes on up to now when now is not 0 (a live one); NaN where no rate is
// known. Each message stands for the stretch until the next, the last for the log's mean gap. A
// column that the log's start, its end or now cuts short is counted over the part that holds
// messages, together with its neighbour on the inside, so that a steady rate is steady up to the
// edges.
std::vector<double> RatesOf(const std::vector<GraphColumn>& columns, std::int64_t from,
                            std::int64_t step, std::int64_t first, std::int64_t last,
                            std::int64_t now);

} // namespace detail
