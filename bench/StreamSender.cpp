// Sends the benchmarks' stream (20,000 datagrams/s to 127.0.0.1) from a process of its own, as a
// device on the network would: the display benchmark under Wine takes it from here
// (bench/display-bench-wine.sh), so that the sender does not share Wine's emulated sockets.
// Usage: stream-sender PORT SECONDS; prints "sent N" at the end, or nothing (and exits 1) when a
// datagram could not be sent.
#include "bench/DatagramStream.h"

#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: stream-sender PORT SECONDS\n");
        return 2;
    }
    ws::WSADATA data;
    ws::WSAStartup(MAKEWORD(2, 2), &data);
    std::atomic<long> sent{0};
    if (!bench::Stream(std::atoi(argv[1]), std::atoi(argv[2]), sent)) {
        // What was sent is no stream: the benchmark waiting for the count is told nothing.
        std::fprintf(stderr, "stream-sender: stopped after %ld datagrams\n", sent.load());
        return 1;
    }
    std::printf("sent %ld\n", sent.load());
    return 0;
}
