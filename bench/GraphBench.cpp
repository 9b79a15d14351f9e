// The graph over long logs, with printed figures: the memory of 8 series of 100 M points each
// kept as levels; a view over 10 M points drawn by the real control on the build's backend (Qt,
// or GDI on Windows); a whole log's overview built from a store on the graph's thread while the
// window's thread goes on; and a store growing by 100,000 messages a second while the graph
// follows it. PELKO_BENCH_MESSAGES sets the store's size (10 M by default). When the store
// cannot keep the messages or the graph does not take them all, says so and exits 1.
#include "app/PelkoApp.h"
#include "log/GraphData.h"
#include "log/GraphLevels.h"
#include "log/LogStore.h"
#include "platform/CDialog.h"
#include "platform/GraphSource.h"
#include "tests/support/Resident.h"
#include "tests/support/TempFolder.h"
#include "tests/ui/DialogHarness.h"
#include "transport/TerminalDatagram.h"
#include "ui/Resource.h"

#ifdef _WIN32
#include <windows.h>
#else
#include "platform/qt/QtWindowAccess.h"
#include <QImage>
#include <QWidget>
#endif

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// Keeps fractions of a millisecond, so a stretch of 250 microseconds comes out as 0.25; callers
// divide by 1000 where they want seconds.
double Ms(Clock::duration d) {
    return std::chrono::duration<double, std::milli>(d).count();
}

// The default holds only while the variable is unset. Once set, its text is read as a decimal
// number, and text that does not start with one reads as 0.
std::uint64_t Setting(const char* name, std::uint64_t otherwise) {
    const char* text = std::getenv(name);
    return text != nullptr ? std::strtoull(text, nullptr, 10) : otherwise;
}

// Time of point 0, in microseconds. Point i lies at kStart + i * 10 in the levels and in the store
// alike, and this step of 10 is what makes 100,000 points a second.
constexpr std::int64_t kStart = 1'765'900'000'000'000;

// Ends the benchmark, its store removed on the way out.
[[noreturn]] void Fail(const std::string& what) {
    // Thrown rather than exited, so the locals of Overview and Following are destroyed on the way
    // to main, which prints the text and returns 1.
    throw std::runtime_error(what);
}

// Figures of a log the store could not keep, or the graph could not read, are of nothing.
void Check(const pelko_log::LogStore& store, const CGraphData& data, std::uint64_t messages) {
    // The store's own error is looked at first, so a failed store is reported with its cause and
    // not as a short count.
    if (!store.Error().empty()) {
        Fail("the store failed: " + store.Error());
    }
    if (data.Taken() != messages) {
        Fail("the graph took " + std::to_string(data.Taken()) + " of " + std::to_string(messages) +
             " messages");
    }
}

// A series of points at 100,000 a second, a wave with noise.
double Value(std::uint64_t i) {
    // A sawtooth: the integer division holds the wave still for 1000 points (10 ms), and it starts
    // again after 200,000 points (2 s). The result stays between 20 and 30.975. For i = 150,004
    // the wave gives 5 * 150 / 200 = 3.75 and the noise 150,004 % 7 = 1, so the value is 24.75.
    return 20 + 5 * static_cast<double>((i / 1000) % 200) / 200.0 + static_cast<double>(i % 7);
}

// Two series of levels as the graph's source: the rate and a number.
class LevelsSource final : public CGraphSource {
public:
    // One point feeds both series at the same time: the rate takes a constant 1 for the message,
    // the other takes its value. The span widens with it, so points may come in any order as far
    // as first and last are concerned.
    void Add(std::int64_t time, double value) {
        rate.Add(time, 1);
        values.Add(time, value);
        first = std::min(first, time);
        last = std::max(last, time);
    }
    int SeriesCount() override { return 2; }
    GraphSeriesInfo Series(int index) override {
        return index == 0 ? GraphSeriesInfo{_T("Messages a second"), GraphKind::Rate, true}
                          : GraphSeriesInfo{_T("temperature"), GraphKind::Values, true};
    }
    // Expects at least one Add before it: until then first and last still hold their inverted
    // starting values.
    bool TimeSpan(std::int64_t& from, std::int64_t& to) override {
        from = first;
        to = last;
        return true;
    }
    // The coarser of the two finest levels decides, so a step of this width is one that both
    // series can answer.
    std::int64_t Resolution() override {
        return CGraphLevels::Width(std::max(rate.Finest(), values.Finest()));
    }
    // The wish is raised to Resolution() first, so the levels are not asked for a step finer than
    // they keep.
    std::int64_t ExactStep(std::int64_t atLeast) override {
        return CGraphLevels::ExactStep(std::max(atLeast, Resolution()));
    }
    void Columns(int series, std::int64_t from, std::int64_t step, int count,
                 GraphColumn* out) override {
        (series == 0 ? rate : values).Columns(from, step, count, out);
    }
    // Levels keep no single messages, so this lookup and the two below answer that there is none.
    bool Messages(std::int64_t, std::int64_t, std::size_t, std::vector<GraphMessage>&) override {
        return false;
    }
    bool MessageAt(std::int64_t, GraphMessage&) override { return false; }
    bool MessageBeside(std::uint64_t, int, GraphMessage&) override { return false; }

    CGraphLevels rate, values;
    // Inverted on purpose: the first Add then sets both, since any time is at most INT64_MAX and
    // at least INT64_MIN.
    std::int64_t first = INT64_MAX, last = INT64_MIN;
};

// Fills eight series side by side and compares two figures: the bytes the levels count for
// themselves and the growth of the whole process.
void Memory() {
    const std::uint64_t points = Setting("PELKO_BENCH_POINTS", 100'000'000);
    // Read before the series exist, so that their construction counts as growth too.
    const long before = test::ResidentKiB();
    std::vector<CGraphLevels> series(8);
    const auto start = Clock::now();
    for (std::uint64_t i = 0; i < points; ++i) {
        const auto time = kStart + static_cast<std::int64_t>(i) * 10;
        for (std::size_t s = 0; s < series.size(); ++s) {
            // The series share their times and differ by a constant: series 3 holds Value(i) + 3.
            // Value is computed inside the timed loop, so its cost is part of the points a second.
            series[s].Add(time, Value(i) + static_cast<double>(s));
        }
    }
    const double seconds = Ms(Clock::now() - start) / 1000;
    std::size_t bytes = 0;
    for (const CGraphLevels& levels : series) {
        bytes += levels.Memory();
    }
    // The rate counts a point once for each series: 100 M points over 8 series are 800 M, which in
    // 20 s would print as 40 M a second. Width is in microseconds, hence the division by 1000 for
    // milliseconds.
    std::printf("levels: 8 series of %llu points (100,000 a second): %.1f MB kept (goal 64 MB), "
                "%.1f MB resident growth, finest level %.1f ms, %.0f M points a second taken\n",
                static_cast<unsigned long long>(points), bytes / 1048576.0,
                (test::ResidentKiB() - before) / 1024.0,
                CGraphLevels::Width(series[0].Finest()) / 1000.0, points * 8 / seconds / 1e6);
}

// One draw of the real control, into memory as a paint does.
double DrawOnce(HWND control) {
    // The clock starts before the bitmap or image is made, so a figure includes preparing the
    // surface as well as painting on it.
    const auto start = Clock::now();
#ifdef _WIN32
    RECT client;
    GetClientRect(control, &client);
    HDC screen = GetDC(control);
    HDC memory = CreateCompatibleDC(screen);
    HBITMAP bitmap = CreateCompatibleBitmap(screen, client.right, client.bottom);
    const HGDIOBJ old = SelectObject(memory, bitmap);
    SendMessageW(control, WM_PRINTCLIENT, reinterpret_cast<WPARAM>(memory), PRF_CLIENT);
    // GDI may batch drawing calls; the flush makes them finish before the clock is read.
    GdiFlush();
    // A bitmap cannot be deleted properly while it is selected into a device context, so the old
    // one goes back first.
    SelectObject(memory, old);
    DeleteObject(bitmap);
    DeleteDC(memory);
    ReleaseDC(control, screen);
#else
    QWidget* widget = QtWidgetOf(control);
    QImage image(widget->size(), QImage::Format_RGB32);
    // render paints at once, within the call; asking the widget for an update would only queue a
    // paint, and the clock would miss it.
    widget->render(&image);
#endif
    return Ms(Clock::now() - start);
}

void Draw() {
    const std::uint64_t points = Setting("PELKO_BENCH_DRAW_POINTS", 10'000'000);
    // Declared before the dialog and so destroyed after it: the control is handed a bare pointer
    // to this object.
    LevelsSource source;
    for (std::uint64_t i = 0; i < points; ++i) {
        source.Add(kStart + static_cast<std::int64_t>(i) * 10, Value(i));
    }
    CDialog graph(IDD_GRAPH);
    ui_test::RunModal(graph, [&] {
        CWnd* control = graph.GetDlgItem(IDC_GRAPH);
        control->SendMessage(GM_SETSOURCE, 0, reinterpret_cast<LPARAM>(&source));
        ui_test::Click(graph, IDC_GRAPH);
        ui_test::PressKey(ui_test::Key::Home); // the whole of it in one view
        ui_test::Pump(100);
        std::vector<double> times;
        // Thirty draws of the same view; once sorted, times[15] is printed as the median and the
        // last one as the slowest.
        for (int i = 0; i < 30; ++i) {
            times.push_back(DrawOnce(control->m_hWnd));
        }
        std::sort(times.begin(), times.end());
        const RECT area = ui_test::ClientArea(*control);
        std::printf("draw: a view of %llu points over %ld columns: median %.2f ms, slowest "
                    "%.2f ms (goal 16 ms)\n",
                    static_cast<unsigned long long>(points),
                    static_cast<long>(area.right - area.left), times[times.size() / 2],
                    times.back());
        // The picture measured, to look at.
        if (const char* image = std::getenv("PELKO_BENCH_IMAGE")) {
            const std::string path(image);
            // Copied character by character because TCHAR may be wider than the char that getenv
            // returns.
            const CString name(std::basic_string<TCHAR>(path.begin(), path.end()).c_str());
            control->SendMessage(GM_SAVE, GRAPH_PNG, reinterpret_cast<LPARAM>(name.GetString()));
        }
        // The source is taken away before the dialog ends, so the control no longer refers to it
        // while closing.
        control->SendMessage(GM_SETSOURCE, 0, 0);
        graph.EndDialog(IDOK);
    });
}

// Builds message i with two numbers in its text, placed behind a header of zero bytes. The cast
// cuts the fraction off: for i = 150,004 the value 24.75 gives "temperature:24 load=4".
pelko_log::LogRecord Line(std::uint64_t i) {
    pelko_log::LogRecord record;
    record.timeMicros = kStart + static_cast<std::int64_t>(i) * 10;
    record.remoteAddress = (10u << 24) | 5;
    record.remotePort = 3860;
    const std::string text = "temperature:" + std::to_string(static_cast<int>(Value(i))) +
                             " load=" + std::to_string(i % 100);
    record.datagram.assign(TERMINAL_HEADER_SIZE, 0);
    record.datagram.insert(record.datagram.end(), text.begin(), text.end());
    return record;
}

void Overview() {
    const std::uint64_t messages = Setting("PELKO_BENCH_MESSAGES", 10'000'000);
    // The order of folder, store and graph data matters: they are destroyed in reverse, so the
    // graph lets go of the store before it closes, and the store is gone before its folder is
    // removed.
    test::TempFolder folder("pelko-graph-bench-");
    pelko_log::LogStore store({folder.Path(), 0});
    for (std::uint64_t i = 0; i < messages; ++i) {
        store.Append(Line(i));
        // Flushes along the way, at 0, 100,000, 200,000 and so on; the flush after the loop takes
        // the messages since the last of these.
        if (i % 100'000 == 0) {
            store.Flush();
        }
    }
    store.Flush();
    // Created only once the log is complete, so the time measured is that of reading and not of
    // writing.
    CGraphData data(store);
    std::vector<GraphColumn> columns(1000);
    double longest = 0;
    const auto start = Clock::now();
    // The window's thread: a tick each 100 ms hands over and draws what is there.
    do {
        const auto tick = Clock::now();
        data.Update();
        std::int64_t first = 0, last = 0;
        if (data.TimeSpan(first, last)) {
            const int count = data.SeriesCount();
            for (int s = 0; s < count; ++s) {
                // The columns are reused between series, so what the previous one left is cleared.
                std::fill(columns.begin(), columns.end(), GraphColumn{});
                // The + 1 makes 1000 columns reach past the last message. With 10 M messages the
                // span is 99,999,990 microseconds; divided by 1000 and rounded down that is
                // 99,999, plus 1 gives 100,000 a column and 100 s in all. The step is never below
                // what the data can resolve.
                data.Columns(s, first,
                             std::max<std::int64_t>((last - first) / 1000 + 1, data.Resolution()),
                             1000, columns.data());
            }
        }
        // Taken before the sleep, so it measures how long one tick's work would hold up the
        // window.
        longest = std::max(longest, Ms(Clock::now() - tick));
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    } while (!data.CaughtUp());
    const double seconds = Ms(Clock::now() - start) / 1000;
    // Checked before printing, so a run that lost messages shows no figures.
    Check(store, data, messages);
    std::printf("overview: %llu messages read into %d series in %.2f s (goal 5 s for 100 M: "
                "%.1f s at this rate), %.1f M messages a second, the window's longest stretch "
                "%.2f ms (goal 50 ms), %.1f MB of levels\n",
                static_cast<unsigned long long>(messages), data.SeriesCount(), seconds,
                seconds * 100e6 / static_cast<double>(messages), messages / seconds / 1e6, longest,
                data.Memory() / 1048576.0);
}

void Following() {
    test::TempFolder folder("pelko-graph-follow-");
    constexpr std::uint64_t kRate = 100'000;
    constexpr int kSeconds = 5;
    // The run without the graph comes first as the baseline; comparing the two log times shows
    // what the graph costs the writer. Each run has its own subfolder, so the second starts with
    // an empty store.
    for (const bool graph : {false, true}) {
        pelko_log::LogStore store({folder.Path() / (graph ? "with" : "without"), 0});
        std::unique_ptr<CGraphData> data = graph ? std::make_unique<CGraphData>(store) : nullptr;
        std::vector<GraphColumn> columns(1000);
        double logMs = 0, graphMs = 0;
        int draws = 0;
        std::uint64_t next = 0;
        const auto start = Clock::now();
        // Ticks of 100 ms: the tick's messages kept, then the graph handed them and drawn.
        for (int tick = 0; tick < kSeconds * 10; ++tick) {
            // Reckoned from the start and not from the previous tick, so one slow tick does not
            // shift those after it; when a tick overruns, sleep_until returns at once.
            const auto due = start + std::chrono::milliseconds(100 * (tick + 1));
            const auto begin = Clock::now();
            for (std::uint64_t i = 0; i < kRate / 10; ++i) {
                store.Append(Line(next++));
            }
            store.Flush();
            const auto kept = Clock::now();
            // Includes building the 10,000 records of the tick, in both runs alike.
            logMs += Ms(kept - begin);
            if (data) {
                data->Update();
                std::int64_t first = 0, last = 0;
                if (data->TimeSpan(first, last)) {
                    for (int s = 0; s < data->SeriesCount(); ++s) {
                        std::fill(columns.begin(), columns.end(), GraphColumn{});
                        // A view of the last minute: 1000 columns of 60,000 microseconds are the
                        // 60,000,000 subtracted from last.
                        data->Columns(s, last - 60'000'000,
                                      std::max<std::int64_t>(60'000, data->Resolution()), 1000,
                                      columns.data());
                    }
                }
                ++draws;
                graphMs += Ms(Clock::now() - kept);
            }
            std::this_thread::sleep_until(due);
        }
        if (data) {
            // The Update stands between two waits, so that work it hands over is also finished
            // before the count is compared.
            data->Wait();
            data->Update();
            data->Wait();
            Check(store, *data, next);
        }
        // The text built for the graph is a temporary that lives until printf returns. Without the
        // graph data is null, and the branch that reads it is not evaluated.
        std::printf("following at 100,000 messages a second, %s the graph: keeping the log took "
                    "%.1f ms a second%s\n",
                    graph ? "with" : "without", logMs / kSeconds,
                    graph
                        ? (", the graph " + std::to_string(draws / kSeconds) +
                           " draws a second taking " + std::to_string(graphMs / kSeconds) +
                           " ms a second on the window's thread, " + std::to_string(data->Taken()) +
                           " of " + std::to_string(next) + " messages taken")
                              .c_str()
                        : "");
    }
}

} // namespace

int main(int argc, char** argv) {
    (void)argc;
    ui_test::Application app(argv[0]);
    Draw();
    // Setting the variable to anything, even to nothing, leaves it at the drawing.
    if (std::getenv("PELKO_BENCH_DRAW_ONLY") == nullptr) {
        try {
            Memory();
            Overview();
            Following();
        } catch (const std::exception& failure) {
            // Pushes out the figures printed so far, so they come before the error when both
            // streams go to one place.
            std::fflush(stdout);
            std::fprintf(stderr, "graph_bench: %s\n", failure.what());
            return 1;
        }
    }
    return 0;
}
