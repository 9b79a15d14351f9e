// A large capture opened as a viewer opens it, read by pelko-cli read, and replayed: prints the
// time to the first screen, the index's rate and the window's longest slice while it indexes,
// the memory a line takes, pelko-cli read's rate to /dev/null, replay --speed 0 on loopback with
// what was lost, and replay's pace at 1 ms apart. PELKO_BENCH_MESSAGES sets the size (10 M).
// When pelko-cli or the viewer's reading fails, says so and exits 1 without the figures.
// Usage: capture_bench PELKO-CLI
#include "log/CaptureIndex.h"
#include "log/StoredLog.h"
#include "tests/support/CaptureBuilder.h"
#include "tests/support/Resident.h"
#include "tests/support/TempFolder.h"

#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
using namespace test;
constexpr std::int64_t kStart = 1'765'900'000'000'000;

double Seconds(Clock::duration d) {
    return std::chrono::duration<double>(d).count();
}

// Ends the benchmark, its files removed on the way out.
[[noreturn]] void Fail(const std::string& what) {
    throw std::runtime_error(what);
}

// A capture as dumpcap writes it: pcapng, Ethernet, 40-character lines from three devices, the
// messages gap microseconds apart; written in pieces.
void WriteCapture(const std::string& path, long messages, std::int64_t gap) {
    std::ofstream out(path, std::ios::binary);
    Pcapng head;
    head.Interface(1);
    out.write(reinterpret_cast<const char*>(head.Done().data()),
              static_cast<std::streamsize>(head.Done().size()));
    const std::string digits = "0123456789012345678901234567890123456789";
    Pcapng piece;
    for (long i = 0; i < messages; ++i) {
        const auto device = static_cast<std::uint32_t>(0x0A000002 + i % 3);
        piece.Enhanced(0, static_cast<std::uint64_t>(kStart + i * gap),
                       Ethernet(UdpV4(device, 3860, 0x7F000001, 3863, Terminal(digits))));
        if (piece.file.bytes.size() > (std::size_t{8} << 20) || i + 1 == messages) {
            // Past the section header the builder starts with.
            out.write(reinterpret_cast<const char*>(piece.file.bytes.data()) + 28,
                      static_cast<std::streamsize>(piece.file.bytes.size() - 28));
            piece.file.bytes.resize(28);
        }
    }
    out.close();
    if (!out) {
        Fail("cannot write " + path);
    }
}

void OpenAsAViewer(const std::string& path, long messages) {
    const long before = ResidentKiB();
    const auto opened = Clock::now();
    std::string error;
    CStoredLog log;
    log.OpenCapture(pelko_log::CaptureIndex::Open(path, {}, error));
    if (log.Capture() == nullptr) {
        Fail("the viewer cannot open " + path + ": " + error);
    }
    double firstScreen = 0;
    Clock::duration longest{};
    std::vector<CString> lines;
    while (log.Capture()->GetProgress().state == pelko_log::CaptureIndex::State::Reading ||
           log.Capture()->HasFound()) {
        const auto slice = Clock::now();
        log.StepIndex(slice + std::chrono::milliseconds(20));
        if (firstScreen == 0 && log.Lines() >= 40) {
            lines.clear();
            log.GetLines(0, 40, lines);
            firstScreen = Seconds(Clock::now() - opened);
        }
        longest = std::max(longest, Clock::now() - slice);
        // The window's timer: 50 ms between ticks, the reading going on meanwhile.
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    const double indexed = Seconds(Clock::now() - opened);
    const long after = ResidentKiB();
    const pelko_log::CaptureIndex::Progress progress = log.Capture()->GetProgress();
    if (progress.state != pelko_log::CaptureIndex::State::End ||
        log.Records() != static_cast<std::uint64_t>(messages)) {
        Fail("the viewer's reading ended with " + std::to_string(log.Records()) + " of " +
             std::to_string(messages) +
             " messages: " + (progress.error.empty() ? "the file was cut off" : progress.error));
    }
    std::printf("open a capture of %ld messages: first screen in %.3f s (goal <= 1 s)\n", messages,
                firstScreen);
    std::printf("index it: %.2f s, %.1f M records/s (goal >= 20 M/s); the window's longest "
                "slice %.1f ms (goal <= 50 ms)\n",
                indexed, static_cast<double>(log.Records()) / indexed / 1e6,
                std::chrono::duration<double, std::milli>(longest).count());
    std::printf("memory: %.2f bytes a line (goal about 1)\n",
                static_cast<double>(after - before) * 1024.0 / static_cast<double>(messages));
}

// pelko-cli's run to its end with its output to /dev/null: the seconds it took. A run that
// ends otherwise than with the status expected ends the benchmark, with what it said.
double RunCli(const std::vector<std::string>& args, const std::string& errors, int expected = 0) {
    // What is printed so far goes out once, not again from the child's copy.
    std::fflush(stdout);
    // Made before the fork: between fork and exec the child of a program with threads may only
    // make calls that are safe in a signal handler.
    std::vector<char*> argv;
    for (const std::string& arg : args) {
        argv.push_back(const_cast<char*>(arg.c_str()));
    }
    argv.push_back(nullptr);
    const std::string cannot = "cannot run " + args.front() + "\n";
    const auto started = Clock::now();
    const pid_t child = fork();
    if (child < 0) {
        Fail(std::string("cannot start pelko-cli: ") + std::strerror(errno));
    }
    if (child == 0) {
        const int out = open("/dev/null", O_WRONLY);
        const int err = open(errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (out < 0 || err < 0 || dup2(out, STDOUT_FILENO) < 0 || dup2(err, STDERR_FILENO) < 0) {
            _exit(126);
        }
        execv(argv[0], argv.data());
        if (write(STDERR_FILENO, cannot.data(), cannot.size()) < 0) {
            _exit(127);
        }
        _exit(127);
    }
    int status = 0;
    if (waitpid(child, &status, 0) != child) {
        Fail(std::string("cannot wait for pelko-cli: ") + std::strerror(errno));
    }
    const double took = Seconds(Clock::now() - started);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != expected) {
        std::string said;
        std::ifstream in(errors);
        for (std::string line; std::getline(in, line) && said.size() < 2000;) {
            said += "\n  " + line;
        }
        Fail("pelko-cli " + args[1] + " failed (" +
             (WIFEXITED(status) ? "exit status " + std::to_string(WEXITSTATUS(status))
                                : "signal " + std::to_string(WTERMSIG(status))) +
             ")" + said);
    }
    return took;
}

// A loopback receiver counting what reaches it, with the time each came.
struct Receiver {
    int socket = -1;
    int port = 0;
    std::atomic<long> count{0};
    std::atomic<bool> stop{false};
    std::vector<Clock::time_point> times;
    bool keepTimes = false;
    std::thread thread;

    Receiver() {
        socket = ::socket(AF_INET, SOCK_DGRAM, 0);
        const int buffer = 64 << 20;
        setsockopt(socket, SOL_SOCKET, SO_RCVBUFFORCE, &buffer, sizeof buffer);
        sockaddr_in local{};
        local.sin_family = AF_INET;
        local.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bind(socket, reinterpret_cast<sockaddr*>(&local), sizeof local);
        socklen_t length = sizeof local;
        getsockname(socket, reinterpret_cast<sockaddr*>(&local), &length);
        port = ntohs(local.sin_port);
        timeval timeout{0, 100000};
        setsockopt(socket, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
        thread = std::thread([this] {
            char buffer[4096];
            while (!stop.load()) {
                if (recv(socket, buffer, sizeof buffer, 0) > 0) {
                    if (keepTimes) {
                        times.push_back(Clock::now());
                    }
                    ++count;
                }
            }
        });
    }
    ~Receiver() {
        stop = true;
        thread.join();
        close(socket);
    }
};

void Measure(const std::string& cli) {
    const char* size = std::getenv("PELKO_BENCH_MESSAGES");
    const long messages = size != nullptr ? std::atol(size) : 10'000'000;
    TempFolder folder("pelko-capture-bench-");
    const std::string errors = (folder.Path() / "errors.txt").string();
    const std::string big = (folder.Path() / "big.pcapng").string();
    WriteCapture(big, messages, 100);
    // Warm: the figures are of a cached file, as the goals say. Nothing passes: status 1.
    RunCli({cli, "read", big, "--grep", "nothing-at-all"}, errors, 1);
    OpenAsAViewer(big, messages);

    const double read = RunCli({cli, "read", big}, errors);
    std::printf("pelko-cli read of %ld messages to /dev/null: %.2f s, %.2f M messages/s (goal >= "
                "5 M/s)\n",
                messages, read, static_cast<double>(messages) / read / 1e6);

    const long replayed = std::min(messages, 1'000'000L);
    const std::string fast = (folder.Path() / "fast.pcapng").string();
    WriteCapture(fast, replayed, 10);
    {
        Receiver receiver;
        const double took = RunCli({cli, "replay", fast, "--to",
                                    "127.0.0.1:" + std::to_string(receiver.port), "--speed", "0"},
                                   errors);
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        if (receiver.count.load() == 0) {
            Fail("pelko-cli replay --speed 0 ended well, but none of its datagrams came");
        }
        std::printf("pelko-cli replay --speed 0 of %ld datagrams on loopback: %.0f datagrams/s "
                    "(goal >= 100,000), %ld received, %ld lost\n",
                    replayed, static_cast<double>(replayed) / took, receiver.count.load(),
                    replayed - receiver.count.load());
    }
    const std::string paced = (folder.Path() / "paced.pcapng").string();
    WriteCapture(paced, 10'001, 1000);
    {
        Receiver receiver;
        receiver.keepTimes = true;
        receiver.times.reserve(20'000);
        RunCli({cli, "replay", paced, "--to", "127.0.0.1:" + std::to_string(receiver.port)},
               errors);
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        receiver.stop = true;
        const auto& times = receiver.times;
        if (times.size() < 2) {
            Fail("pelko-cli replay at its pace ended well, but " + std::to_string(times.size()) +
                 " of its datagrams came");
        }
        const double mean =
            Seconds(times.back() - times.front()) * 1000.0 / static_cast<double>(times.size() - 1);
        std::printf("pelko-cli replay at its pace, 1 ms apart for 10 s: mean %.5f ms, %.3f %% "
                    "off (goal within 0.1 %%), %zu received\n",
                    mean, (mean - 1.0) * 100.0, times.size());
    }
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: capture_bench PELKO-CLI\n");
        return 2;
    }
    try {
        Measure(argv[1]);
    } catch (const std::exception& failure) {
        std::fflush(stdout);
        std::fprintf(stderr, "capture_bench: %s\n", failure.what());
        return 1;
    }
    return 0;
}
