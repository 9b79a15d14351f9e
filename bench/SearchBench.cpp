// Find and Filter over a long log: the store of display_bench's long runs (40-character lines,
// every record on disk), searched and filtered as the window does it, a slice at a time. Prints
// its figures: the time to the end, the longest slice the window's thread spent, cancel to
// stopped, the filter's memory, and a tick of arrivals with a filter on. PELKO_BENCH_HUGE adds
// a log of 100 M lines. A find that misses its line, or a filter refused, run away or keeping
// other lines than it should, is told instead of its figures and the benchmark exits 1.
#include "codec/EscapeCodec.h"
#include "log/LogFilter.h"
#include "log/LogFind.h"
#include "log/LogScan.h"
#include "log/LogStore.h"
#include "log/StoredLog.h"
#include "platform/RegularExpression.h"
#include "tests/support/Resident.h"
#include "tests/support/TempFolder.h"
#include "transport/TerminalDatagram.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>

namespace {

using Clock = std::chrono::steady_clock;
constexpr auto kSlice = std::chrono::milliseconds(20);
constexpr std::uint32_t kDevice = 0x0A000001; // 10.0.0.1; never sent to: the log is made here

double Ms(Clock::duration d) {
    return std::chrono::duration<double, std::milli>(d).count();
}

// Ends the benchmark, its log removed on the way out.
[[noreturn]] void Fail(const std::string& what) {
    throw std::runtime_error(what);
}

CString Text(const std::string& text) {
    CString out;
    for (const char c : text) {
        out.AppendChar(static_cast<TCHAR>(static_cast<unsigned char>(c)));
    }
    return out;
}

pelko_log::LogRecord Record(const std::string& payload, std::uint32_t address, std::int64_t time) {
    pelko_log::LogRecord record;
    record.timeMicros = time;
    record.remoteAddress = address;
    record.remotePort = 3863;
    record.datagram.assign(TERMINAL_HEADER_SIZE, 0);
    record.datagram.insert(record.datagram.end(), payload.begin(), payload.end());
    return record;
}

// A log of lines 40 digits long, as display_bench fills it; one in five from a second device,
// and the last line a word of its own.
void Fill(CStoredLog& log, long lines) {
    const std::string digits = "0123456789012345678901234567890123456789";
    const CString text = Text(digits);
    pelko_log::LogRecord record = Record(digits, kDevice, 1'700'000'000'000'000);
    const pelko_log::LogRecord other = Record(digits, kDevice + 1, 1'700'000'000'000'000);
    for (long i = 0; i + 1 < lines; ++i) {
        record.timeMicros += 100;
        log.Add(text, i % 5 == 4 ? other : record);
        if (i % 100000 == 99999) {
            log.Flush();
        }
    }
    const std::string last = "0123456789 needle 678901234567890123456789";
    log.Add(Text(last), Record(last, kDevice, record.timeMicros + 100));
    log.Flush();
}

struct Run {
    double ms = 0;
    double longestSliceMs = 0;
};

Run FindLast(CStoredLog& log, const char* text) {
    TextPattern pattern;
    pattern.text = Text(text);
    const auto started = Clock::now();
    CLogFind find(log, {pattern, true, std::nullopt});
    Run run;
    for (;;) {
        const auto slice = Clock::now();
        const bool more = find.Step(slice + kSlice);
        run.longestSliceMs = std::max(run.longestSliceMs, Ms(Clock::now() - slice));
        if (!more) {
            break;
        }
    }
    run.ms = Ms(Clock::now() - started);
    if (!find.Found() || find.Found()->record + 1 != log.Records()) {
        Fail(std::string("find ") + text + " did not find the last line");
    }
    return run;
}

// The filter's reading to its end, which is to keep `passes` lines.
Run Filter(CStoredLog& log, const LogFilterSpec& spec, std::uint64_t passes) {
    auto filter = std::make_unique<CLogFilter>();
    CString error;
    int offset = 0;
    if (!filter->Set(spec, error, offset)) {
        Fail("a filter was refused");
    }
    const auto started = Clock::now();
    log.SetFilter(std::move(filter));
    Run run;
    for (;;) {
        const auto slice = Clock::now();
        const bool more = log.StepFilter(slice + kSlice);
        run.longestSliceMs = std::max(run.longestSliceMs, Ms(Clock::now() - slice));
        if (!more) {
            break;
        }
        // The window's other work between slices: a tick's wait, shortened.
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    run.ms = Ms(Clock::now() - started);
    if (log.FilterTimedOut()) {
        Fail("a filter ran out of time");
    }
    if (log.FilterPassed() != passes) {
        Fail("a filter kept " + std::to_string(log.FilterPassed()) + " lines instead of " +
             std::to_string(passes));
    }
    return run;
}

LogFilterSpec Spec(const char* text, bool regex = false, const char* sender = "") {
    LogFilterSpec spec;
    spec.pattern.text = Text(text);
    spec.pattern.regex = regex;
    spec.sender = Text(sender);
    return spec;
}

void Measure(long lines) {
    test::TempFolder folder("pelko-search-bench-");
    CStoredLog log;
    pelko_log::StoreOptions options{folder.Path()};
    options.budgetBytes = std::uint64_t{200} << 30; // the whole log stays
    log.Open(options);
    Fill(log, lines);
    std::printf("%ld lines (%.0f MB on disk):\n", lines,
                static_cast<double>(lines) * 96 / (1 << 20));
    // Warm: the files in the system's cache, as after the log was written.
    FindLast(log, "needle");

    Run run = FindLast(log, "NEEDLE");
    std::printf("  find a literal on the last line, views off:   %8.0f ms (%5.1f M lines/s), "
                "longest slice %.1f ms\n",
                run.ms, lines / run.ms / 1000, run.longestSliceMs);
    LogViews views;
    views.time = LogTime::OfDay;
    views.sender = true;
    log.SetViews(views);
    run = FindLast(log, "NEEDLE");
    std::printf(
        "  the same with time and sender on:              %8.0f ms, longest slice %.1f ms\n",
        run.ms, run.longestSliceMs);
    log.SetViews({});

    // One in five lines is of the second device, the last line of the first.
    const auto second = static_cast<std::uint64_t>((lines - 1) / 5);
    run = Filter(log, Spec("needle"), 1);
    std::printf(
        "  filter by a literal, to the end:               %8.0f ms, longest slice %.1f ms\n",
        run.ms, run.longestSliceMs);
    if (CRegularExpression::Unavailable().IsEmpty()) {
        run = Filter(log, Spec("need+le [0-9]+", true), 1);
        std::printf("  filter by a regular expression with a literal: %8.0f ms, longest slice "
                    "%.1f ms\n",
                    run.ms, run.longestSliceMs);
    }
    run = Filter(log, Spec("", false, "10.0.0.2"), second);
    std::printf(
        "  filter by sender:                              %8.0f ms, longest slice %.1f ms\n",
        run.ms, run.longestSliceMs);

    // A filter that keeps four lines in five: its memory.
    log.SetFilter(nullptr);
    const long before = test::ResidentKiB();
    run = Filter(log, Spec("", false, "10.0.0.1"), static_cast<std::uint64_t>(lines) - second);
    const long after = test::ResidentKiB();
    std::printf("  a filter keeping %llu of %ld lines:      %8.0f ms, memory %.2f bytes a line "
                "(the process grew by %.2f bytes a line, the readings' hand-over included)\n",
                static_cast<unsigned long long>(log.FilterPassed()), lines, run.ms,
                static_cast<double>(log.FilterMemory()) / static_cast<double>(lines),
                static_cast<double>(after - before) * 1024 / static_cast<double>(lines));

    // A tick of 1,000 arriving messages, with that filter on and without.
    const auto tick = [&] {
        const std::string digits = "0123456789012345678901234567890123456789";
        const CString text = Text(digits);
        const pelko_log::LogRecord record = Record(digits, kDevice, 1'800'000'000'000'000);
        const auto started = Clock::now();
        for (int i = 0; i < 1000; ++i) {
            log.Add(text, record);
        }
        log.Flush();
        return Ms(Clock::now() - started);
    };
    // Alternately, the least of five each: a tick's cost, not the disk's moods.
    double filtered = 1e9;
    double plain = 1e9;
    for (int round = 0; round < 5; ++round) {
        filtered = std::min(filtered, tick());
        auto saved = std::make_unique<CLogFilter>(log.Filter()->Clone());
        log.SetFilter(nullptr);
        plain = std::min(plain, tick());
        log.SetFilter(std::move(saved));
        while (log.StepFilter(Clock::now() + kSlice)) {
        }
    }
    std::printf("  a tick of 1,000 messages: %.2f ms with the filter, %.2f ms without (%.2fx)\n",
                filtered, plain, filtered / plain);

    // Cancel to stopped: a filter's reading ended half-way.
    log.SetFilter(std::make_unique<CLogFilter>());
    auto filter = std::make_unique<CLogFilter>();
    CString error;
    int offset = 0;
    filter->Set(Spec("needle"), error, offset);
    log.SetFilter(std::move(filter));
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    const auto cancel = Clock::now();
    log.SetFilter(nullptr);
    std::printf("  cancel to stopped:                              %8.2f ms\n",
                Ms(Clock::now() - cancel));
    log.Close();
}

} // namespace

int main() {
    try {
        Measure(10'000'000);
        if (std::getenv("PELKO_BENCH_HUGE") != nullptr) {
            Measure(100'000'000);
        }
    } catch (const std::exception& failure) {
        std::fflush(stdout);
        std::fprintf(stderr, "search_bench: %s\n", failure.what());
        return 1;
    }
    return 0;
}
