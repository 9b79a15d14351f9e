/*
 * Keeps one series as buckets of merged values at several widths, so that a view of any length
 * reads few of them. A value enters the finest level still kept; when a later bucket opens there,
 * the one before closes and is merged into the next level up. Open buckets are therefore unknown
 * to the levels above, and readers add them through Pending(). There is no lock here: callers keep
 * adding and reading apart.
 */
#include "log/GraphLevels.h"

#include <algorithm>

namespace {

std::int64_t FloorDiv(std::int64_t a, std::int64_t b) {
    const std::int64_t q = a / b;
    // Rounds down where plain division rounds towards zero: -5 / 10 would be 0, sharing a bucket
    // with 5, but here it is -1.
    return (a % b != 0 && (a < 0) != (b < 0)) ? q - 1 : q;
}

} // namespace

CGraphLevels::CGraphLevels(std::size_t finestBudget) : m_budget(finestBudget) {}

void CGraphLevels::Add(std::int64_t time, double value) {
    GraphColumn column;
    column.Add(value);
    Put(m_finest, FloorDiv(time, Width(m_finest)), column);
}

void CGraphLevels::Put(int level, std::int64_t index, const GraphColumn& column) {
    Level& at = m_levels[level];
    // The levels above hear of this value only when the bucket closes, so it must not go up now.
    if (at.hasOpen && index == at.open.index) {
        at.open.column.Merge(column);
        return;
    }
    if (!at.hasOpen || index > at.open.index) {
        if (at.hasOpen) {
            Close(level);
            if (level < m_finest) { // the level just went for its budget
                Put(level + 1, FloorDiv(index, Factor(level)), column);
                return;
            }
        }
        at.open = {index, column};
        at.hasOpen = true;
        return;
    }
    // Earlier than the newest (the clock went back): into its bucket here, and on up at once,
    // since the levels above took that bucket already.
    auto place = std::lower_bound(at.closed.begin(), at.closed.end(), index,
                                  [](const Bucket& b, std::int64_t i) { return b.index < i; });
    if (place != at.closed.end() && place->index == index) {
        place->column.Merge(column);
    } else {
        at.closed.insert(place, Bucket{index, column});
    }
    // The climb ends at a level where the bucket is still open, since that one goes up whole when
    // it closes.
    if (level + 1 < kLevels) {
        Put(level + 1, FloorDiv(index, Factor(level)), column);
    }
}

void CGraphLevels::Close(int level) {
    Level& at = m_levels[level];
    // The open bucket is later than all closed ones, so adding it at the end keeps the order the
    // binary searches need.
    at.closed.push_back(at.open);
    at.hasOpen = false;
    if (level + 1 < kLevels) {
        // Passed up before the level may be dropped below, so only detail is lost. The coarsest
        // level is never dropped.
        Put(level + 1, FloorDiv(at.open.index, Factor(level)), at.open.column);
    }
    // Over its budget, the finest level goes: views that fine read the messages themselves.
    if (level == m_finest && level + 1 < kLevels && at.closed.size() > m_budget) {
        std::deque<Bucket>().swap(at.closed);
        ++m_finest;
    }
}

// If the widths were 1, 10 and 100, a step of at least 25 would use 10 and give 30. A whole
// multiple keeps buckets from straddling columns when the view starts on a bucket's edge.
std::int64_t CGraphLevels::ExactStep(std::int64_t atLeast) {
    int level = 0;
    while (level + 1 < kLevels && Width(level + 1) <= atLeast) {
        ++level;
    }
    const std::int64_t width = Width(level);
    return std::max<std::int64_t>(1, (atLeast + width - 1) / width) * width;
}

int CGraphLevels::LevelFor(std::int64_t step) const {
    int level = m_finest;
    while (level + 1 < kLevels && Width(level + 1) <= step) {
        ++level;
    }
    return level;
}

// Merges into out without clearing it. With from 20, step 30 and width 10, the bucket starting at
// 60 goes to column (60 - 20) / 30 = 1.
void CGraphLevels::Columns(std::int64_t from, std::int64_t step, int count,
                           GraphColumn* out) const {
    if (count <= 0 || step <= 0) {
        return;
    }
    const int level = LevelFor(step);
    const std::int64_t width = Width(level);
    const Level& at = m_levels[level];
    const std::int64_t end = from + step * count;
    auto take = [&](const Bucket& bucket) {
        const std::int64_t start = bucket.index * width;
        // The search can begin at a bucket that starts before from; it is left out whole.
        if (start >= from && start < end) {
            out[(start - from) / step].Merge(bucket.column);
        }
    };
    auto first = std::lower_bound(at.closed.begin(), at.closed.end(), FloorDiv(from, width),
                                  [](const Bucket& b, std::int64_t i) { return b.index < i; });
    for (auto it = first; it != at.closed.end() && it->index * width < end; ++it) {
        take(*it);
    }
    if (at.hasOpen) {
        take(at.open);
    }
    Pending(level, [&](std::int64_t start, const GraphColumn& column) {
        if (start >= from && start < end) {
            out[(start - from) / step].Merge(column);
        }
    });
}

std::vector<std::pair<std::int64_t, GraphColumn>> CGraphLevels::Buckets(int level) const {
    std::vector<std::pair<std::int64_t, GraphColumn>> buckets;
    const Level& at = m_levels[level];
    for (const Bucket& bucket : at.closed) {
        buckets.emplace_back(bucket.index * Width(level), bucket.column);
    }
    if (at.hasOpen) {
        buckets.emplace_back(at.open.index * Width(level), at.open.column);
    }
    Pending(level, [&](std::int64_t start, const GraphColumn& column) {
        // Finer starts are rounded down to this level's buckets: 47 at width 10 joins 40, or is
        // inserted there in time order.
        const std::int64_t from = FloorDiv(start, Width(level)) * Width(level);
        auto place = std::lower_bound(buckets.begin(), buckets.end(), from,
                                      [](const std::pair<std::int64_t, GraphColumn>& b,
                                         std::int64_t t) { return b.first < t; });
        if (place != buckets.end() && place->first == from) {
            place->second.Merge(column);
        } else {
            buckets.insert(place, {from, column});
        }
    });
    return buckets;
}

std::size_t CGraphLevels::Memory() const {
    std::size_t bytes = sizeof *this;
    for (const Level& level : m_levels) {
        bytes += level.closed.size() * sizeof(Bucket);
    }
    return bytes;
}
