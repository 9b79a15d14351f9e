// How the receive display behaves with a long log: the real dialog on the build's window backend
// (Qt's offscreen platform, or the system's windows on Windows), real datagrams on loopback
// (127.0.0.1 only). Prints its figures.
#include "app/PelkoApp.h"
#include "bench/DatagramStream.h"
#include "log/CaptureFormat.h"
#include "log/LogStore.h"
#include "platform/CDataExchange.h"
#include "platform/LogFiles.h"
#include "platform/WinSock.h"
#include "tests/support/Resident.h"
#include "tests/ui/DialogHarness.h"
#include "transport/Protocol.h"
#include "transport/TerminalDatagram.h"
#include "ui/PelkoDlg.h"
#include "ui/Resource.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

double Ms(Clock::duration d) {
    return std::chrono::duration<double, std::milli>(d).count();
}

// The real dialog, with every tick timed on its way to the dialog's own handler.
class TimedDlg : public CPelkoDlg {
public:
    void OnTimer(UINT_PTR id) {
        const auto start = Clock::now();
        const int before = m_logEdit.GetLineCount();
        CPelkoDlg::OnTimer(id);
        const double ms = Ms(Clock::now() - start);
        if (std::getenv("PELKO_BENCH_TICKS") != nullptr) {
            std::printf("tick %.1f ms, %d messages\n", ms, m_logEdit.GetLineCount() - before);
        }
        if (ms > longest) {
            longest = ms;
            longestMessages = m_logEdit.GetLineCount() - before;
        }
        ++ticks;
    }
    double longest = 0;
    int longestMessages = 0;
    long ticks = 0;
    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(TimedDlg, CPelkoDlg)
    ON_WM_TIMER()
END_MESSAGE_MAP()

int Queued() {
    CDatagramLink& link = theApp.m_link;
    int n = 0;
    link.m_lock.Lock();
    for (ReceivedMessage* m = link.m_head; m != nullptr; m = m->m_next) {
        ++n;
    }
    link.m_lock.Unlock();
    return n;
}

// Queues count messages on the link, paced so that the socket never overflows; false, told,
// when they cannot be sent or stop coming (the window's port taken by another program).
bool QueueMessages(bench::Sender& sender, int count) {
    const int start = Queued();
    const auto arrived = [&](int wanted) {
        int last = Queued();
        auto moved = Clock::now();
        while (last < wanted) {
            if (Clock::now() - moved > std::chrono::seconds(10)) {
                std::fprintf(
                    stderr,
                    "display_bench: the window received %d of %d datagrams sent to 127.0.0.1:%d "
                    "and no more for 10 s\n",
                    last - start, count, DEFAULT_LOCAL_PORT);
                return false;
            }
            std::this_thread::sleep_for(std::chrono::microseconds(100));
            const int now = Queued();
            moved = now != last ? Clock::now() : moved;
            last = now;
        }
        return true;
    };
    for (int i = 0; i < count; ++i) {
        if (!sender.Send(DEFAULT_LOCAL_PORT, bench::Line(i))) {
            std::fprintf(stderr, "display_bench: cannot send to 127.0.0.1:%d: %s\n",
                         DEFAULT_LOCAL_PORT, sender.Error().c_str());
            return false;
        }
        if (i % 100 == 99 && !arrived(start + i + 1 - 50)) {
            return false;
        }
    }
    return arrived(start + count);
}

// The stream sent by another process (a device on the network, in effect): says when it may
// start, then reads the count that the sending side reports ("sent N") from standard input;
// false when none came: the sender failed.
bool AwaitExternalStream(std::atomic<long>& sent) {
    std::printf("ready for the stream on port %d\n", DEFAULT_LOCAL_PORT);
    std::fflush(stdout);
    long count = 0;
    if (std::scanf(" sent %ld", &count) != 1) {
        return false;
    }
    sent = count;
    return true;
}

// Adds lines to the log as ticks would (each with its record in the store), without the socket:
// how the log was filled is not what is measured.
void Fill(TimedDlg& dlg, long lines) {
    const CString line(_T("0123456789012345678901234567890123456789"));
    pelko_log::LogRecord record;
    record.datagram.assign(TERMINAL_HEADER_SIZE, 0);
    for (int i = 0; i < 40; ++i) {
        record.datagram.push_back(static_cast<std::uint8_t>('0' + i % 10));
    }
    const INT_PTR from = dlg.m_log.End() - 1;
    for (long i = 0; i < lines; ++i) {
        dlg.m_log.Add(line, record);
        if (i % 100000 == 99999) {
            dlg.m_log.Flush();
        }
    }
    dlg.m_log.Flush();
    dlg.m_logEdit.LinesChanged(from);
}

// A new, empty log, as at start.
void NewLog(TimedDlg& dlg) {
    dlg.m_log.Close();
    dlg.m_log.Open(pelko_log::StoreOptions{UserLogFolder()});
    dlg.m_logEdit.SetLineSource(&dlg.m_log);
}

// The figures; false, told, when the window or the stream's sender failed.
bool Run(TimedDlg& dlg) {
    dlg.KillTimer(REFRESH_TIMER_ID);
    bench::Sender sender;
    ui_test::PumpUntil([] { return !theApp.m_link.m_rebind; });
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    const bool huge = std::getenv("PELKO_BENCH_HUGE") != nullptr;

    // 1. One tick of 1,000 messages on top of logs of different lengths, and memory.
    std::printf("tick displaying 1,000 queued %d-character messages:\n", bench::LINE_CHARS);
    double base = 0, last = 0;
    long residentAt1M = 0, residentAt10M = 0;
    long logged = 0;
    for (long lines : {0L, 1000000L, 10000000L, 100000000L}) {
        if (lines == 100000000L && !huge) {
            break;
        }
        Fill(dlg, lines - logged);
        logged = lines;
        const long resident = test::ResidentKiB();
        residentAt1M = lines == 1000000L ? resident : residentAt1M;
        residentAt10M = lines == 10000000L ? resident : residentAt10M;
        if (!QueueMessages(sender, 1000)) {
            return false;
        }
        const auto start = Clock::now();
        dlg.SendMessage(WM_TIMER, REFRESH_TIMER_ID, 0);
        const double ms = Ms(Clock::now() - start);
        logged += 1000;
        std::printf("  log of %9ld lines: %8.2f ms (%.2f us a message), resident %ld MiB\n", lines,
                    ms, ms, resident / 1024);
        base = lines == 0 ? ms : base;
        last = ms;
    }
    std::printf("  ratio longest log / 0 lines: %.2f (goal <= 2)\n", base > 0 ? last / base : 0);
    std::printf("  resident growth from 1 M to 10 M lines: %.2f bytes a line (goal <= 1)\n",
                (residentAt10M - residentAt1M) * 1024.0 / 9000000.0);

    // 2. The UI thread's time for each message, in a tick of 100,000.
    {
        if (!QueueMessages(sender, 100000)) {
            return false;
        }
        const auto start = Clock::now();
        int slices = 0;
        while (Queued() > 0 && slices < 1000) {
            dlg.SendMessage(WM_TIMER, slices == 0 ? REFRESH_TIMER_ID : SLICE_TIMER_ID, 0);
            ++slices;
        }
        const double ms = Ms(Clock::now() - start);
        std::printf("100,000 queued messages shown in %d slices: %.1f ms, %.2f us a message "
                    "(goal <= 1)\n",
                    slices, ms, ms * 1000.0 / 100000);
    }

    // 3. Switching a view on the long log: the log is measured again from per-block sums, the
    // message at the top stays there.
    {
        const int lines = dlg.m_logEdit.GetLineCount();
        dlg.m_logEdit.LineScroll(lines / 2 - dlg.m_logEdit.GetFirstVisibleLine());
        double longest = 0;
        for (const UINT command : {IDM_SHOW_SENDER, IDM_TIME_OF_DAY, IDM_SHOW_HEX,
                                   IDM_TIME_SINCE_PREVIOUS, IDM_SHOW_SENT, IDM_SHOW_SENT,
                                   IDM_TIME_SINCE_PREVIOUS, IDM_SHOW_HEX, IDM_SHOW_SENDER}) {
            const auto start = Clock::now();
            dlg.SendMessage(WM_COMMAND, command, 0);
            ui_test::Pump(0);
            longest = std::max(longest, Ms(Clock::now() - start));
        }
        std::printf("a view switched on a log of %d lines: at most %.1f ms (goal: under 1000)\n",
                    lines, longest);
    }

    // 4. Select All and Copy of the whole log: the copy is made in slices, with input taken
    // between them.
    {
        const long lines = dlg.m_logEdit.GetLineCount();
        const unsigned long changes = ui_test::ClipboardChanges();
        const auto start = Clock::now();
        dlg.m_logEdit.SetSel(0, -1);
        dlg.m_logEdit.SendMessage(WM_COPY);
        const double call = Ms(Clock::now() - start);
        // The longest time between two of the loop's checks (every 100 ms) while the copy goes
        // on: input waits at most that long.
        double longest = 0;
        auto last = Clock::now();
        ui_test::RunEventLoopUntil([&] {
            const auto now = Clock::now();
            longest = std::max(longest, Ms(now - last));
            last = now;
            return ui_test::ClipboardChanges() != changes ||
                   Clock::now() - start > std::chrono::minutes(5);
        });
        std::printf("Select All and Copy of %ld lines: the command returns in %.1f ms, the "
                    "clipboard has it all after %.1f s, the loop's 100 ms checks came at most %.0f "
                    "ms apart meanwhile (goal: under 1000)\n",
                    lines, call, Ms(Clock::now() - start) / 1000.0, longest);
        dlg.m_logEdit.SetSel(-1, 0);
    }

    // 5. The store's disk use a message.
    std::printf("disk use: %zu bytes for a %d-byte terminal datagram (the IPv4 datagram of %d "
                "bytes and a 16-byte record header)\n",
                pelko_log::RecordSize(TERMINAL_HEADER_SIZE + bench::LINE_CHARS),
                TERMINAL_HEADER_SIZE + bench::LINE_CHARS,
                TERMINAL_HEADER_SIZE + bench::LINE_CHARS + 28);

    // 6. A stream through the real timer.
    const int seconds = bench::StreamSeconds(30);
    NewLog(dlg);
    dlg.longest = 0;
    dlg.ticks = 0;
    dlg.SetTimer(REFRESH_TIMER_ID, REFRESH_PERIOD_MS, nullptr);
    const long dropsBefore = bench::ReceiveBufferErrors();
    std::atomic<long> sent{0};
    std::atomic<bool> sending{true};
    bool streamed = false;
    // With PELKO_BENCH_SENDER=stdin another process sends (bench/display-bench-wine.sh).
    const char* external = std::getenv("PELKO_BENCH_SENDER");
    std::thread stream([&] {
        streamed = external != nullptr ? AwaitExternalStream(sent)
                                       : bench::Stream(DEFAULT_LOCAL_PORT, seconds, sent);
        sending = false;
    });
    // A real event loop, as the program runs: it sleeps between events instead of polling.
    Clock::time_point drained{};
    ui_test::RunEventLoopUntil([&] {
        if (sending) {
            return false;
        }
        if (drained == Clock::time_point{}) {
            drained = Clock::now() + std::chrono::seconds(3);
        }
        return Clock::now() >= drained;
    });
    stream.join();
    if (!streamed) {
        std::fprintf(stderr, "display_bench: the stream's sender failed%s\n",
                     external != nullptr ? " (no \"sent N\" came on standard input)" : "");
        return false;
    }
    const long shown = dlg.m_logEdit.GetLineCount() - 1;
    const long dropped = dropsBefore >= 0 ? bench::ReceiveBufferErrors() - dropsBefore : 0;
    std::printf(
        "stream of %d datagrams/s for %d s from %s: sent %ld, dropped by the system for a full "
        "receive buffer %ld, in the log %ld, lost of those that arrived %ld, longest stretch on "
        "the UI thread %.1f ms (goal <= 50) showing %d messages, ticks and slices %ld, resident "
        "memory %ld MiB\n",
        bench::StreamRate(), seconds,
        external != nullptr ? "another process" : "a thread of this one", sent.load(), dropped,
        shown, sent.load() - dropped - shown, dlg.longest, dlg.longestMessages, dlg.ticks,
        test::ResidentKiB() / 1024);
    return true;
}

} // namespace

int main(int argc, char** argv) {
    (void)argc;
    ui_test::Application app(argv[0]);
    TimedDlg dlg;
    theApp.m_pMainWnd = &dlg;
    bool measured = false;
    ui_test::RunModal(dlg, [&] { measured = Run(dlg); });
    theApp.m_pMainWnd = nullptr;
    return measured ? 0 : 1;
}
