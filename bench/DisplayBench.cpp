// How the receive display behaves with a long log: the real dialog on the build's window backend
// (Qt's offscreen platform, or the system's windows on Windows), real datagrams on loopback
// (127.0.0.1 only). Prints its figures.
#include "app/PelkoApp.h"
#include "bench/DatagramStream.h"
#include "platform/CDataExchange.h"
#include "platform/WinSock.h"
#include "tests/support/Resident.h"
#include "tests/ui/DialogHarness.h"
#include "transport/Protocol.h"
#include "ui/PelkoDlg.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <functional>
#ifdef __GLIBC__
#include <malloc.h>
#endif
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

// Queues count messages on the link, paced so that the socket never overflows.
void QueueMessages(bench::Sender& sender, int count) {
    const int start = Queued();
    for (int i = 0; i < count; ++i) {
        sender.Send(DEFAULT_LOCAL_PORT, bench::Line(i));
        if (i % 100 == 99) {
            while (Queued() < start + i + 1 - 50) {
                std::this_thread::sleep_for(std::chrono::microseconds(100));
            }
        }
    }
    while (Queued() < start + count) {
        std::this_thread::sleep_for(std::chrono::microseconds(100));
    }
}

// Both the heap and the blocks with mappings of their own (the C library's count; 0 elsewhere).
size_t HeapInUse() {
#ifdef __GLIBC__
    malloc_trim(0);
    const auto info = mallinfo2();
    return info.uordblks + info.hblkhd;
#else
    return 0;
#endif
}

// The stream sent by another process (a device on the network, in effect): says when it may
// start, then reads the count that the sending side reports ("sent N") from standard input.
void AwaitExternalStream(std::atomic<long>& sent) {
    std::printf("ready for the stream on port %d\n", DEFAULT_LOCAL_PORT);
    std::fflush(stdout);
    long count = 0;
    if (std::scanf(" sent %ld", &count) == 1) {
        sent = count;
    }
}

void Run(TimedDlg& dlg) {
    dlg.KillTimer(REFRESH_TIMER_ID);
    bench::Sender sender;
    ui_test::PumpUntil([] { return !theApp.m_link.m_rebind; });
    std::this_thread::sleep_for(std::chrono::milliseconds(100));

    // 1. One tick of 1,000 messages on top of logs of different lengths.
    std::printf("tick displaying 1,000 queued %d-character messages:\n", bench::LINE_CHARS);
    double base = 0, last = 0;
    for (long lines : {0L, 100000L, 1000000L}) {
        // The log is filled directly (that is not what is measured), then written once.
        dlg.UpdateData(TRUE, DDXReport::Silent);
        dlg.m_log.Empty();
        const CString line(_T("0123456789012345678901234567890123456789\r\n"));
        dlg.m_log.Preallocate(static_cast<int>((lines + 1100) * line.GetLength()));
        for (long i = 0; i < lines; ++i) {
            dlg.m_log += line;
        }
        dlg.UpdateData(FALSE);
        QueueMessages(sender, 1000);
        const auto start = Clock::now();
        dlg.SendMessage(WM_TIMER, REFRESH_TIMER_ID, 0);
        const double ms = Ms(Clock::now() - start);
        std::printf("  log of %7ld lines: %8.2f ms\n", lines, ms);
        base = lines == 0 ? ms : base;
        last = ms;
    }
    std::printf("  ratio 1,000,000 lines / 0 lines: %.2f (goal <= 2)\n",
                base > 0 ? last / base : 0);

    // 2. Memory per logged line, through ticks as in use.
    dlg.m_log.Empty();
    dlg.UpdateData(FALSE);
    const size_t before = HeapInUse();
    const long residentBefore = test::ResidentKiB();
    constexpr int MEASURED = 100000;
    for (int done = 0; done < MEASURED; done += 1000) {
        QueueMessages(sender, 1000);
        dlg.SendMessage(WM_TIMER, REFRESH_TIMER_ID, 0);
    }
    // Long texts live in mappings of their own, which the heap figure does not count: the
    // resident size does.
    const double perLine = double(HeapInUse() - before) / MEASURED;
    const double residentPerLine = (test::ResidentKiB() - residentBefore) * 1024.0 / MEASURED;
    std::printf("memory per logged %d-character line: %.1f bytes resident, %.1f bytes of heap "
                "(goal <= 400)\n",
                bench::LINE_CHARS, residentPerLine, perLine);

    // 3. A stream of 20,000 datagrams/s for 30 s through the real timer.
    const int seconds = bench::StreamSeconds(30);
    dlg.m_log.Empty();
    dlg.UpdateData(FALSE);
    dlg.longest = 0;
    dlg.ticks = 0;
    dlg.SetTimer(REFRESH_TIMER_ID, REFRESH_PERIOD_MS, nullptr);
    const long dropsBefore = bench::ReceiveBufferErrors();
    std::atomic<long> sent{0};
    std::atomic<bool> sending{true};
    // With PELKO_BENCH_SENDER=stdin another process sends (bench/display-bench-wine.sh).
    const char* external = std::getenv("PELKO_BENCH_SENDER");
    std::thread stream([&] {
        if (external != nullptr) {
            AwaitExternalStream(sent);
        } else {
            bench::Stream(DEFAULT_LOCAL_PORT, seconds, sent);
        }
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
    const long shown = dlg.m_logEdit.GetLineCount() - 1;
    const long dropped = dropsBefore >= 0 ? bench::ReceiveBufferErrors() - dropsBefore : 0;
    std::printf(
        "stream of 20,000 datagrams/s for %d s from %s: sent %ld, dropped by the system for a full "
        "receive buffer %ld, in the log %ld, lost of those that arrived %ld, longest tick "
        "%.1f ms (goal < 100) showing %d messages, ticks %ld, resident memory %ld MiB\n",
        seconds, external != nullptr ? "another process" : "a thread of this one", sent.load(),
        dropped, shown, sent.load() - dropped - shown, dlg.longest, dlg.longestMessages, dlg.ticks,
        test::ResidentKiB() / 1024);
}

} // namespace

int main(int argc, char** argv) {
    (void)argc;
    ui_test::Application app(argv[0]);
    TimedDlg dlg;
    theApp.m_pMainWnd = &dlg;
    ui_test::RunModal(dlg, [&] { Run(dlg); });
    theApp.m_pMainWnd = nullptr;
    return 0;
}
