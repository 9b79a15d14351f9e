// pelko-cli listen under the display benchmark's stream: 20,000 datagrams/s from a loopback
// sender, its output read through a pipe as a script would; prints how many were sent, printed
// and dropped by the system before pelko-cli could read them. Exits 1 on a loss, and when
// pelko-cli or the sender fails, says so instead of the figures.
// Usage: listen_bench PELKO-CLI (PELKO_BENCH_SECONDS shortens the stream; default 30)
#include "bench/DatagramStream.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <sys/wait.h>
#include <thread>

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: listen_bench PELKO-CLI\n");
        return 2;
    }
    ws::WSADATA data;
    ws::WSAStartup(MAKEWORD(2, 2), &data);
    const int seconds = bench::StreamSeconds(30);
    const int port = 47863;
    const std::string command = "\"" + std::string(argv[1]) + "\" listen --port " +
                                std::to_string(port) + " --seconds " + std::to_string(seconds + 5);
    FILE* output = popen(command.c_str(), "r");
    if (output == nullptr) {
        std::perror("listen_bench: cannot start pelko-cli");
        return 1;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    const long dropsBefore = bench::ReceiveBufferErrors();
    std::atomic<long> sent{0};
    std::atomic<long> printed{0};
    // pelko-cli's output ends with it: before the stream does, it failed.
    std::atomic<bool> ended{false};
    std::thread reader([&] {
        char line[4096];
        while (std::fgets(line, sizeof line, output) != nullptr) {
            ++printed;
        }
        ended = true;
    });
    const auto start = std::chrono::steady_clock::now();
    const bool streamed = bench::Stream(port, seconds, sent, &ended);
    const bool endedEarly = ended.load();
    const double took =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    reader.join();
    const int status = pclose(output);
    std::string failure;
    if (!streamed) {
        failure = "the sender failed";
    } else if (status == -1 || !WIFEXITED(status)) {
        failure = "pelko-cli listen did not end by itself";
    } else if (WEXITSTATUS(status) == 127) {
        failure = "cannot run " + std::string(argv[1]);
    } else if (WEXITSTATUS(status) != 0) {
        failure =
            "pelko-cli listen failed (exit status " + std::to_string(WEXITSTATUS(status)) + ")";
    } else if (endedEarly) {
        failure = "pelko-cli listen ended before the stream did";
    }
    if (!failure.empty()) {
        std::fprintf(stderr, "listen_bench: %s\n", failure.c_str());
        return 1;
    }
    const long drops = bench::ReceiveBufferErrors() - dropsBefore;
    std::printf("pelko-cli listen, %d datagrams/s for %d s (%.1f s): sent %ld, printed %ld, "
                "dropped by the system for a full receive buffer %ld, lost %ld\n",
                bench::StreamRate(), seconds, took, sent.load(), printed.load(), drops,
                sent.load() - printed.load());
    return sent.load() == printed.load() ? 0 : 1;
}
