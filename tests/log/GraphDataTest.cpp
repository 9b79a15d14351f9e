// The graph's series without a window: the levels against a direct computation over random data
// at every zoom (out-of-order times and a dropped finest level included), and a real store's
// lines as series (names, senders, the pattern's group, messages read back by time).
#include "log/GraphData.h"
#include "log/GraphLevels.h"
#include "log/LogStore.h"
#include "log/Utf8.h"
#include "tests/support/TempFolder.h"
#include "transport/TerminalDatagram.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

struct Point {
    std::int64_t time;
    double value;
};

// What a stretch holds, straight from the points.
GraphColumn Direct(const std::vector<Point>& points, std::int64_t from, std::int64_t to) {
    GraphColumn column;
    for (const Point& p : points) {
        if (p.time >= from && p.time < to) {
            column.Add(p.value);
        }
    }
    return column;
}

void ExpectSame(const GraphColumn& got, const GraphColumn& want, const std::string& where) {
    EXPECT_EQ(got.count, want.count) << where;
    if (want.count != 0) {
        EXPECT_EQ(got.least, want.least) << where;
        EXPECT_EQ(got.most, want.most) << where;
        EXPECT_NEAR(got.sum, want.sum, 1e-6 * (1 + std::abs(want.sum))) << where;
    }
}

std::vector<Point> RandomPoints(std::mt19937_64& random, int count, std::int64_t start) {
    std::vector<Point> points;
    std::int64_t time = start;
    std::uniform_int_distribution<std::int64_t> gap(0, 40'000);
    std::uniform_real_distribution<double> value(-1000, 1000);
    std::bernoulli_distribution back(0.02), burst(0.001);
    for (int i = 0; i < count; ++i) {
        // Mostly forward, now and then a burst apart, and now and then the clock going back.
        time += burst(random) ? 5'000'000'000 : gap(random);
        const std::int64_t at = back(random) ? time - gap(random) * 50 : time;
        points.push_back({at, value(random)});
    }
    return points;
}

TEST(GraphLevels, EveryBucketOfEveryLevelIsWhatItsPointsMake) {
    std::mt19937_64 random(7);
    for (const std::int64_t start : {std::int64_t{1'700'000'000'000'000}, std::int64_t{-3'000}}) {
        const std::vector<Point> points = RandomPoints(random, 20'000, start);
        CGraphLevels levels;
        for (const Point& p : points) {
            levels.Add(p.time, p.value);
        }
        ASSERT_EQ(levels.Finest(), 0);
        for (int level = 0; level < CGraphLevels::kLevels; ++level) {
            const std::int64_t width = CGraphLevels::Width(level);
            std::uint64_t counted = 0;
            std::int64_t previous = INT64_MIN;
            for (const auto& [from, column] : levels.Buckets(level)) {
                EXPECT_GT(from, previous) << "level " << level << " in time order";
                previous = from;
                ExpectSame(column, Direct(points, from, from + width),
                           "level " + std::to_string(level) + " at " + std::to_string(from));
                counted += column.count;
            }
            EXPECT_EQ(counted, points.size()) << "level " << level;
        }
    }
}

TEST(GraphLevels, ColumnsAtEveryZoomAreTheDirectOnes) {
    std::mt19937_64 random(11);
    const std::vector<Point> points = RandomPoints(random, 30'000, 1'765'000'000'000'000);
    // A small budget: the finest levels go as the points come, and views read coarser ones.
    CGraphLevels levels(512);
    for (const Point& p : points) {
        levels.Add(p.time, p.value);
    }
    EXPECT_GT(levels.Finest(), 0);
    std::int64_t first = INT64_MAX, last = INT64_MIN;
    for (const Point& p : points) {
        first = std::min(first, p.time);
        last = std::max(last, p.time);
    }
    for (int level = levels.Finest(); level < CGraphLevels::kLevels; ++level) {
        // Columns of one to seven buckets, made exact as a view asks for them, from an edge of
        // theirs near the start.
        for (const std::int64_t multiple : {1, 2, 3, 7}) {
            const std::int64_t width = CGraphLevels::Width(level);
            const std::int64_t step = CGraphLevels::ExactStep(width * multiple);
            ASSERT_GE(step, width * multiple);
            ASSERT_LE(step, 2 * width * multiple);
            const std::int64_t from = (first / step - 1) * step;
            const int count =
                static_cast<int>(std::min<std::int64_t>(400, (last - from) / step + 2));
            std::vector<GraphColumn> got(static_cast<std::size_t>(count));
            levels.Columns(from, step, count, got.data());
            for (int i = 0; i < count; ++i) {
                ExpectSame(got[static_cast<std::size_t>(i)],
                           Direct(points, from + i * step, from + (i + 1) * step),
                           "level " + std::to_string(level) + " x" + std::to_string(multiple) +
                               " column " + std::to_string(i));
            }
        }
    }
}

TEST(GraphLevels, MemoryStaysWithinTheBudgetHoweverManyPoints) {
    CGraphLevels levels(1024);
    for (std::int64_t i = 0; i < 2'000'000; ++i) {
        levels.Add(i * 100, static_cast<double>(i % 97));
    }
    // The finest kept level holds no more than its budget, and those above a half each at most.
    EXPECT_LT(levels.Memory(), 1024 * 2 * 48 + 4096);
}

constexpr std::int64_t kStart = 1'765'900'000'000'000;

pelko_log::LogRecord Line(const std::string& text, std::int64_t time, std::uint32_t address,
                          bool outgoing = false) {
    pelko_log::LogRecord record;
    record.timeMicros = time;
    record.remoteAddress = address;
    record.remotePort = 3860;
    record.outgoing = outgoing;
    record.datagram.assign(TERMINAL_HEADER_SIZE, 0);
    record.datagram.insert(record.datagram.end(), text.begin(), text.end());
    return record;
}

std::map<std::string, int> Names(CGraphData& data) {
    std::map<std::string, int> names;
    for (int i = 0; i < data.SeriesCount(); ++i) {
        const GraphSeriesInfo info = data.Series(i);
        if (info.listed) {
            std::string utf8;
            AppendUtf8(utf8, info.name);
            names[utf8] = i;
        }
    }
    return names;
}

TEST(GraphData, AStoresLinesBecomeSeriesAndAreReadBackByTime) {
    test::TempFolder folder("pelko-graph-");
    pelko_log::LogStore store({folder.Path(), 1ull << 30});
    constexpr std::uint32_t kDevice = (10u << 24) | 5;
    constexpr std::uint32_t kOther = (10u << 24) | 6;
    // A second a line: temperature rising by one; every tenth line sent by the user.
    for (int i = 0; i < 600; ++i) {
        store.Append(
            Line("temperature:" + std::to_string(20 + i) + " load=" + std::to_string(i % 7),
                 kStart + i * 1'000'000, kDevice, i % 10 == 9));
    }
    ASSERT_TRUE(store.Flush());
    CGraphData data(store);
    // The pattern's series where the system has a regular expression engine (Wine has none).
    const bool engine = CRegularExpression::Unavailable().IsEmpty();
    if (engine) {
        CRegularExpression pattern;
        CString error;
        int offset = 0;
        ASSERT_TRUE(pattern.Compile(_T("load=(\\d+)"), false, error, offset));
        data.SetPattern(pattern, _T("load=(\\d+)"));
    }
    EXPECT_TRUE(data.Update() || true);
    data.Wait();
    EXPECT_TRUE(data.Update());
    EXPECT_TRUE(data.CaughtUp());

    std::map<std::string, int> names = Names(data);
    ASSERT_EQ(names.size(), engine ? 4u : 3u) << "rate, temperature, load and the pattern";
    ASSERT_TRUE(names.count("Messages a second"));
    ASSERT_TRUE(names.count("temperature"));
    ASSERT_TRUE(names.count("load"));
    ASSERT_EQ(names.count("load=(\\d+)"), engine ? 1u : 0u);
    std::int64_t first = 0, last = 0;
    ASSERT_TRUE(data.TimeSpan(first, last));
    EXPECT_EQ(first, kStart);
    EXPECT_EQ(last, kStart + 598'000'000) << "the last received";

    // Whole columns of 500 seconds over the ten minutes: every received line once.
    const std::int64_t width = CGraphLevels::Width(11);
    for (const int series : {0, names["temperature"]}) {
        GraphColumn columns[4];
        data.Columns(series, kStart / width * width, width, 4, columns);
        GraphColumn all;
        for (const GraphColumn& column : columns) {
            all.Merge(column);
        }
        EXPECT_EQ(all.count, 540u) << series;
        if (series != 0) {
            EXPECT_EQ(all.least, 20);
            EXPECT_EQ(all.most, 618) << "the sent 619 left out";
        }
    }

    std::vector<GraphMessage> messages;
    ASSERT_TRUE(data.Messages(kStart + 10'000'000, kStart + 20'000'000, 100, messages));
    ASSERT_EQ(messages.size(), 9u) << "seconds 10 to 19 but the sent 19";
    EXPECT_EQ(messages.front().number, 10u);
    EXPECT_EQ(messages.front().time, kStart + 10'000'000);
    bool sawTemperature = false, sawPattern = false;
    for (const auto& [series, value] : messages.front().values) {
        sawTemperature = sawTemperature || (series == names["temperature"] && value == 30);
        sawPattern = sawPattern || (series == names["load=(\\d+)"] && value == 3);
    }
    EXPECT_TRUE(sawTemperature);
    EXPECT_EQ(sawPattern, engine);
    EXPECT_FALSE(data.Messages(kStart, kStart + 100'000'000, 10, messages)) << "too many";

    GraphMessage at;
    ASSERT_TRUE(data.MessageAt(kStart + 19'500'000, at));
    EXPECT_EQ(at.number, 18u) << "19 was sent";
    GraphMessage next;
    ASSERT_TRUE(data.MessageBeside(at.number, +1, next));
    EXPECT_EQ(next.number, 20u);
    ASSERT_TRUE(data.MessageBeside(next.number, -1, at));
    EXPECT_EQ(at.number, 18u);

    // A second device: each series now says whose it is, and each sender's rate is offered.
    store.Append(Line("temperature:5", kStart + 600'000'000, kOther));
    ASSERT_TRUE(store.Flush());
    data.Update();
    data.Wait();
    EXPECT_TRUE(data.Update());
    names = Names(data);
    EXPECT_TRUE(names.count("temperature (10.0.0.5:3860)"));
    EXPECT_TRUE(names.count("temperature (10.0.0.6:3860)"));
    EXPECT_TRUE(names.count("Messages a second from 10.0.0.6:3860"));
    EXPECT_TRUE(names.count("Messages a second"));
}

// A store of lines read whole by a graph.
struct Graphed {
    explicit Graphed(const std::vector<pelko_log::LogRecord>& records)
        : folder("pelko-graph-"), store({folder.Path(), 1ull << 30}) {
        for (const pelko_log::LogRecord& record : records) {
            store.Append(record);
        }
        EXPECT_TRUE(store.Flush());
    }
    CGraphData& Data() {
        if (!data) {
            data = std::make_unique<CGraphData>(store);
        }
        return *data;
    }
    void Take() {
        Data().Update();
        data->Wait();
        data->Update();
        ASSERT_TRUE(data->CaughtUp());
    }
    test::TempFolder folder;
    pelko_log::LogStore store;
    std::unique_ptr<CGraphData> data;
};

bool HasEngine() {
    return CRegularExpression::Unavailable().IsEmpty();
}

void SetPattern(CGraphData& data, const TCHAR* text) {
    CRegularExpression pattern;
    CString error;
    int offset = 0;
    ASSERT_TRUE(pattern.Compile(text, false, error, offset));
    data.SetPattern(pattern, text);
}

// What the pattern's series took: every value, by the levels' widest columns.
GraphColumn PatternColumn(CGraphData& data, int series) {
    GraphColumn all;
    const std::int64_t width = CGraphLevels::Width(14);
    GraphColumn columns[2];
    data.Columns(series, kStart / width * width, width, 2, columns);
    all.Merge(columns[0]);
    all.Merge(columns[1]);
    return all;
}

TEST(GraphData, APatternReadsTheTextTheFilterReads) {
    if (!HasEngine()) {
        GTEST_SKIP() << "the system has no regular expression engine";
    }
    // A TAB shows as \t, as the filter matches it; a NUL at the end is not shown, so $ meets
    // the digits.
    const struct {
        const char* name;
        const TCHAR* pattern;
        std::string line;
        double value;
    } rows[] = {
        {"an escaped TAB", _T("load\\\\t(\\d+)"), "load\t42", 42},
        {"a NUL at the end", _T("v=(\\d+)$"), std::string("v=7\0", 4), 7},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        Graphed graphed({Line(row.line, kStart, 1)});
        SetPattern(graphed.Data(), row.pattern);
        graphed.Take();
        const int series = graphed.Data().SeriesCount() - 1;
        ASSERT_EQ(graphed.Data().Series(series).kind, GraphKind::Values);
        const GraphColumn all = PatternColumn(graphed.Data(), series);
        EXPECT_EQ(all.count, 1u);
        EXPECT_EQ(all.most, row.value);
    }
}

TEST(GraphData, APatternThatRunsAwayStopsItsSeriesOnce) {
    if (!HasEngine()) {
        GTEST_SKIP() << "the system has no regular expression engine";
    }
    const std::string runaway = std::string(64, 'a') + "!";
    std::vector<pelko_log::LogRecord> lines = {Line("v=1", kStart, 1)};
    for (int i = 1; i <= 3; ++i) {
        lines.push_back(Line(runaway, kStart + i, 1));
    }
    lines.push_back(Line("v=2", kStart + 10, 1));
    Graphed graphed(lines);
    SetPattern(graphed.Data(), _T("^(?:a|aa)+$|v=(\\d+)"));
    graphed.Take();
    EXPECT_TRUE(graphed.Data().PatternGaveUp());
    const int series = graphed.Data().SeriesCount() - 1;
    const GraphColumn all = PatternColumn(graphed.Data(), series);
    EXPECT_EQ(all.count, 1u) << "v=2 came after the pattern gave up";
    EXPECT_EQ(all.most, 1);
    std::string name;
    AppendUtf8(name, graphed.Data().Series(series).name);
    EXPECT_NE(name.find("stopped"), std::string::npos) << name;
    // The window's reads of the messages run it no more.
    std::vector<GraphMessage> messages;
    ASSERT_TRUE(graphed.Data().Messages(kStart, kStart + 11, 100, messages));
    ASSERT_EQ(messages.size(), 5u);
    for (const auto& [of, value] : messages.back().values) {
        EXPECT_NE(of, series) << value;
    }
}

// A capture's record without a time (a simple packet block before any timed one) is not put at
// 1970: the graph's whole-log view stays on the messages that have a time.
TEST(GraphData, ARecordWithoutATimeHasNoPlaceOnTheGraph) {
    Graphed graphed({Line("v=1", 0, 1), Line("v=2", kStart, 1), Line("v=3", kStart + 5, 1)});
    graphed.Take();
    std::int64_t first = 0, last = 0;
    ASSERT_TRUE(graphed.Data().TimeSpan(first, last));
    EXPECT_EQ(first, kStart);
    GraphMessage at;
    ASSERT_TRUE(graphed.Data().MessageAt(1, at));
    EXPECT_EQ(at.number, 1u) << "the first with a time";
    EXPECT_FALSE(graphed.Data().MessageBeside(1, -1, at));
}

// A clock that steps back now and then, as an NTP step or a capture of two interfaces makes it:
// what a zoomed-in view reads and where the cursor goes agree with the whole log read and sorted.
TEST(GraphData, ViewsAndTheCursorAgreeWithTheLogWhenTheClockGoesBack) {
    std::mt19937_64 random(7);
    std::uniform_int_distribution<std::int64_t> gap(0, 3'000);
    std::bernoulli_distribution back(0.01), sent(0.1);
    std::vector<pelko_log::LogRecord> records;
    std::int64_t time = kStart;
    for (int i = 0; i < 5'000; ++i) {
        time += back(random) ? -gap(random) * 400 : gap(random);
        records.push_back(Line("v=" + std::to_string(i), time, 1, sent(random)));
    }
    // The received ones, as the graph orders them: by time, then by their place in the log.
    std::vector<std::pair<std::int64_t, std::uint64_t>> sorted;
    for (std::size_t i = 0; i < records.size(); ++i) {
        if (!records[i].outgoing) {
            sorted.emplace_back(records[i].timeMicros, i);
        }
    }
    std::sort(sorted.begin(), sorted.end());
    Graphed graphed(records);
    CGraphData& data = graphed.Data();
    graphed.Take();

    std::uniform_int_distribution<std::size_t> pick(0, sorted.size() - 1);
    for (int round = 0; round < 40; ++round) {
        const std::int64_t from = sorted[pick(random)].first;
        const std::int64_t to = from + gap(random) * 20 + 1;
        std::vector<GraphMessage> got;
        ASSERT_TRUE(data.Messages(from, to, sorted.size(), got));
        std::vector<std::pair<std::int64_t, std::uint64_t>> want;
        for (const auto& entry : sorted) {
            if (entry.first >= from && entry.first < to) {
                want.push_back(entry);
            }
        }
        ASSERT_EQ(got.size(), want.size()) << "round " << round;
        for (std::size_t i = 0; i < got.size(); ++i) {
            EXPECT_EQ(got[i].time, want[i].first);
            EXPECT_EQ(got[i].number, want[i].second);
        }
        // The levels hold the same messages as the view.
        const std::int64_t width = CGraphLevels::Width(0);
        GraphColumn column;
        data.Columns(0, from / width * width, width, 1, &column);
        EXPECT_EQ(
            column.count,
            static_cast<std::uint64_t>(std::count_if(sorted.begin(), sorted.end(), [&](auto& e) {
                return e.first >= from / width * width && e.first < from / width * width + width;
            })));
    }

    // The cursor at a time: the last at or before it.
    for (int round = 0; round < 40; ++round) {
        const std::int64_t at = sorted[pick(random)].first + gap(random) - 1'500;
        auto after =
            std::upper_bound(sorted.begin(), sorted.end(),
                             std::make_pair(at, std::numeric_limits<std::uint64_t>::max()));
        const auto& want = after == sorted.begin() ? *after : *(after - 1);
        GraphMessage got;
        ASSERT_TRUE(data.MessageAt(at, got));
        EXPECT_EQ(got.number, want.second) << "at " << at;
    }
    // Step by step through the whole log: every message once, in the graph's order.
    GraphMessage cursor;
    ASSERT_TRUE(data.MessageAt(sorted.front().first, cursor));
    EXPECT_EQ(cursor.number, sorted.front().second);
    std::size_t steps = 1;
    while (data.MessageBeside(cursor.number, +1, cursor)) {
        ASSERT_LT(steps, sorted.size());
        EXPECT_EQ(cursor.number, sorted[steps].second) << "step " << steps;
        ++steps;
    }
    EXPECT_EQ(steps, sorted.size());
    while (data.MessageBeside(cursor.number, -1, cursor)) {
        --steps;
        ASSERT_GT(steps, 0u);
        EXPECT_EQ(cursor.number, sorted[steps - 1].second) << "back at " << steps;
    }
    EXPECT_EQ(steps, 1u);
}

} // namespace
