// One series of a graph over a whole log, kept as what each stretch of time holds (count, least,
// most, sum) at levels of stretches five and two times wider by turns (1 ms, 5 ms, 10 ms, 50 ms
// ... a second, five seconds ...), not as its points: a view at any zoom reads a few buckets a
// column, and a second's rate is a bucket's count. The finest level goes once it holds more buckets
// than its budget, so memory stays bounded however long the log grows.
#pragma once

#include "platform/GraphSource.h"

#include <cstddef>
#include <cstdint>
#include <deque>
#include <utility>
#include <vector>

class CGraphLevels {
public:
    // 1 ms to 5 * 10^9 ms (two months).
    static constexpr int kLevels = 20;
    static constexpr std::int64_t Width(int level) {
        std::int64_t width = 1000; // microseconds
        for (int i = 0; i < level; ++i) {
            width *= Factor(i);
        }
        return width;
    }
    // How many of a level's buckets make one of the next level's.
    static constexpr std::int64_t Factor(int level) { return level % 2 == 0 ? 5 : 2; }

    // A step of at least atLeast that is a whole number of some level's buckets, and no more
    // than twice atLeast: columns of it, begun at a multiple of it, are exact.
    static std::int64_t ExactStep(std::int64_t atLeast);

    explicit CGraphLevels(std::size_t finestBudget = std::size_t{1} << 17);

    void Add(std::int64_t time, double value);
    // The finest level still kept.
    int Finest() const { return m_finest; }
    // The level columns of this step are read from: the coarsest no wider than step, and never
    // finer than the finest kept.
    int LevelFor(std::int64_t step) const;
    // Columns [from + i * step, from + (i + 1) * step): the buckets of LevelFor(step) that begin
    // in each, merged. Exact where the columns' edges are the level's.
    void Columns(std::int64_t from, std::int64_t step, int count, GraphColumn* out) const;
    // A level's buckets in time order, with what the open buckets below it hold and have not
    // handed up yet: (start time, column).
    std::vector<std::pair<std::int64_t, GraphColumn>> Buckets(int level) const;
    std::size_t Memory() const;

private:
    struct Bucket {
        std::int64_t index; // its start over its level's width
        GraphColumn column;
    };
    struct Level {
        std::deque<Bucket> closed;
        // The newest bucket, taken into the next level once a later one begins.
        Bucket open{};
        bool hasOpen = false;
    };

    void Put(int level, std::int64_t index, const GraphColumn& column);
    void Close(int level);

    // The open buckets of the levels below level: each begins in one of level's buckets.
    template <class F> void Pending(int level, F f) const {
        for (int below = m_finest; below < level; ++below) {
            if (m_levels[below].hasOpen) {
                f(m_levels[below].open.index * Width(below), m_levels[below].open.column);
            }
        }
    }

    Level m_levels[kLevels];
    int m_finest = 0;
    std::size_t m_budget;
};
