// How steadily repeated sends keep their pace: the real dialog's Send Repeatedly on the build's
// window backend, and pelko-cli send --every, each sending to a socket of the benchmark's on
// loopback (127.0.0.1 only) that times every arrival. Prints its figures; when the window or
// pelko-cli sends too little to measure, or pelko-cli fails, says so and exits 1.
//   pacing_bench [SECONDS-AT-1-MS [SENDS-AT-100-MS]]
#include "app/PelkoApp.h"
#include "tests/support/Loopback.h"
#include "tests/ui/DialogHarness.h"
#include "ui/PelkoDlg.h"
#include "ui/Resource.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#ifndef _WIN32
#include <sys/wait.h>
#endif

namespace {

using Clock = std::chrono::steady_clock;

// Arrival times of the datagrams that reach a socket, until count of them came or a while
// passed without one.
class Arrivals {
public:
    explicit Arrivals(size_t count) : m_thread([this, count] { Collect(count); }) {}
    ~Arrivals() { m_thread.join(); }
    Arrivals(const Arrivals&) = delete;
    Arrivals& operator=(const Arrivals&) = delete;

    int Port() const { return m_peer.Port(); }
    bool Done() const { return m_done; }
    const std::vector<Clock::time_point>& Times() const { return m_times; }

private:
    void Collect(size_t count) {
        while (m_times.size() < count && m_peer.Receive(std::chrono::milliseconds(3000))) {
            m_times.push_back(Clock::now());
        }
        m_done = true;
    }

    test::UdpPeer m_peer;
    std::vector<Clock::time_point> m_times;
    std::atomic<bool> m_done{false};
    std::thread m_thread;
};

// Rate, and lateness against the pace: send k is due at origin + k * interval, where the origin
// is the earliest that any arrival allows (so the least late send counts as on time). False,
// told, when too few arrived to measure.
bool Report(const char* what, const std::vector<Clock::time_point>& times, int intervalMs,
            size_t expected) {
    if (times.size() < 2) {
        std::fprintf(stderr, "pacing_bench: %s: %zu of %zu arrived, nothing to measure\n", what,
                     times.size(), expected);
        return false;
    }
    const double span = std::chrono::duration<double>(times.back() - times.front()).count();
    const double rate = static_cast<double>(times.size() - 1) / span;
    const double wanted = 1000.0 / intervalMs;
    std::vector<double> late;
    for (size_t k = 0; k < times.size(); ++k) {
        const auto offset = times[k] - times.front() -
                            std::chrono::milliseconds(intervalMs) * static_cast<long long>(k);
        late.push_back(std::chrono::duration<double, std::milli>(offset).count());
    }
    const double origin = *std::min_element(late.begin(), late.end());
    for (double& ms : late) {
        ms -= origin;
    }
    const auto latest = std::max_element(late.begin(), late.end()) - late.begin();
    std::sort(late.begin(), late.end());
    std::printf("%-40s %zu of %zu arrived, %.2f/s (%+.3f %% of %.0f/s), behind the pace: "
                "median %.3f ms, 99th %.3f ms, most %.3f ms (send %ld)\n",
                what, times.size(), expected, rate, (rate / wanted - 1) * 100, wanted,
                late[late.size() / 2], late[late.size() * 99 / 100], late.back(),
                static_cast<long>(latest));
    return true;
}

bool RunWindow(CPelkoDlg& dlg, int intervalMs, int count) {
    Arrivals arrivals(static_cast<size_t>(count));
    dlg.m_remoteAddress.SetAddress(0x7F000001);
    dlg.GetDlgItem(IDC_REMOTE_PORT)
        ->SetWindowText(CString(std::to_string(arrivals.Port()).c_str()));
    dlg.GetDlgItem(IDC_MESSAGE)->SetWindowText(CString(_T("pace")));
    ui_test::Later(50, [&] {
        CWnd* ask = CWnd::FromHandle(ui_test::ActiveWindow());
        ask->GetDlgItem(IDC_REPEAT_INTERVAL)
            ->SetWindowText(CString(std::to_string(intervalMs).c_str()));
        ask->GetDlgItem(IDC_REPEAT_COUNT)->SetWindowText(CString(std::to_string(count).c_str()));
        ask->SendMessage(WM_COMMAND, IDOK, 0);
    });
    dlg.SendMessage(WM_SYSCOMMAND, IDM_SEND_REPEATEDLY, 0);
    // The program's own event loop, which sleeps between events.
    ui_test::RunEventLoopUntil([&] { return arrivals.Done(); });
    dlg.StopSending();
    const std::string what = "window, every " + std::to_string(intervalMs) + " ms";
    return Report(what.c_str(), arrivals.Times(), intervalMs, static_cast<size_t>(count));
}

bool RunCli(const std::string& cli, int intervalMs, int count) {
    Arrivals arrivals(static_cast<size_t>(count));
    const std::string command =
        "\"" + cli + "\" send 127.0.0.1:" + std::to_string(arrivals.Port()) + " pace --every " +
        std::to_string(intervalMs) + " --times " + std::to_string(count);
    const int status = std::system(command.c_str());
    while (!arrivals.Done()) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    const std::string what = "pelko-cli, every " + std::to_string(intervalMs) + " ms";
    if (status != 0) {
        // The figures of a run that failed would be of nothing.
#ifdef _WIN32
        const int exitStatus = status;
#else
        const int exitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
#endif
        std::fprintf(stderr, "pacing_bench: %s: %s failed (exit status %d)\n", what.c_str(),
                     command.c_str(), exitStatus);
        return false;
    }
    return Report(what.c_str(), arrivals.Times(), intervalMs, static_cast<size_t>(count));
}

} // namespace

int main(int argc, char** argv) {
    const int seconds = argc > 1 ? std::atoi(argv[1]) : 10;
    const int slow = argc > 2 ? std::atoi(argv[2]) : 50;
    ui_test::Application app(argv[0]);
    CPelkoDlg dlg;
    theApp.m_pMainWnd = &dlg;
    bool measured = false;
    ui_test::RunModal(
        dlg, [&] { measured = RunWindow(dlg, 1, seconds * 1000) && RunWindow(dlg, 100, slow); });
    theApp.m_pMainWnd = nullptr;
    if (!measured) {
        return 1;
    }

    // pelko-cli lies in the build's tools folder.
    std::string cli = argv[0];
    cli = cli.substr(0, cli.find_last_of("/\\") + 1) + "../tools/pelko-cli";
#ifdef _WIN32
    cli += ".exe";
#endif
    return RunCli(cli, 1, seconds * 1000) && RunCli(cli, 100, slow) ? 0 : 1;
}
