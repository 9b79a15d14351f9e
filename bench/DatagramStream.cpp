/*
 * Wraps text in terminal datagrams, sends them over loopback UDP and reads the kernel's counter of
 * datagrams lost to full receive buffers. Stream opens a Sender of its own and paces it by a
 * steady clock, and its caller follows the progress through a shared atomic. The drop counter
 * covers the whole system, so a run's own losses are the difference between a reading before it
 * and one after.
 */
#include "bench/DatagramStream.h"

#include "transport/TerminalDatagram.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

namespace bench {

Sender::Sender() : m_socket(ws::socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP)) {}

Sender::~Sender() {
    ws::closesocket(m_socket);
}

bool Sender::Send(int port, const std::string& payload) {
    std::vector<BYTE> frame(TERMINAL_HEADER_SIZE + payload.size());
    WriteTerminalHeader(frame.data(), 0, 0);
    std::copy(payload.begin(), payload.end(), frame.begin() + TERMINAL_HEADER_SIZE);
    ws::sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = ws::htons(static_cast<ws::u_short>(port));
    to.sin_addr.s_addr = ws::htonl(0x7f000001);
    // A socket that failed to open in the constructor is first reported here, and sendto is then
    // skipped.
    if (m_socket == INVALID_SOCKET ||
        ws::sendto(m_socket, reinterpret_cast<const char*>(frame.data()),
                   static_cast<int>(frame.size()), 0, reinterpret_cast<ws::sockaddr*>(&to),
                   sizeof to) < 0) {
        m_error = AfxSocketErrorText(ws::WSAGetLastError());
        return false;
    }
    return true;
}

std::string Line(long i) {
    std::string text = "message " + std::to_string(i) + " ";
    // Cuts as well as pads, so the length is fixed: Line(7) is the 10 characters "message 7 " and
    // 30 x's.
    text.resize(LINE_CHARS, 'x');
    return text;
}

int StreamRate() {
    const char* rate = std::getenv("PELKO_BENCH_RATE");
    return rate != nullptr && std::atoi(rate) > 0 ? std::atoi(rate) : STREAM_RATE;
}

bool Stream(int port, int seconds, std::atomic<long>& sent, const std::atomic<bool>* stop) {
    Sender s;
    const auto start = std::chrono::steady_clock::now();
    const long rate = StreamRate();
    const long total = rate * seconds;
    // 20 datagrams at a time: the rate without a wake-up for each datagram.
    for (long i = 0; i < total; ++i) {
        if (i % 20 == 0) {
            // Checked once a batch, so up to 20 more datagrams may leave after stop is set.
            if (stop != nullptr && stop->load()) {
                return true;
            }
            // Due times count from start, so a late wake-up is made up by the next batches: at
            // 20,000 a second, datagram 20 is due at 1,000 us.
            std::this_thread::sleep_until(start + std::chrono::microseconds(i * 1000000 / rate));
        }
        if (!s.Send(port, Line(i))) {
            std::fprintf(stderr, "cannot send to 127.0.0.1:%d: %s\n", port, s.Error().c_str());
            return false;
        }
        sent = i + 1;
    }
    return true;
}

int StreamSeconds(int fallback) {
    const char* text = std::getenv("PELKO_BENCH_SECONDS");
    return text != nullptr ? std::atoi(text) : fallback;
}

long ReceiveBufferErrors() {
#ifdef _WIN32
    // Wine shows the Linux file system as drive Z:.
    FILE* f = std::fopen("Z:\\proc\\net\\snmp", "r");
#else
    FILE* f = std::fopen("/proc/net/snmp", "r");
#endif
    if (f == nullptr) {
        return -1;
    }
    char line[1024];
    long errors = -1;
    bool header = true;
    while (std::fgets(line, sizeof line, f) != nullptr) {
        if (std::strncmp(line, "Udp:", 4) != 0) {
            continue;
        }
        // The first "Udp:" line names the columns and the second holds their values; "UdpLite:"
        // lines fail the four-character match.
        if (header) {
            header = false;
            continue;
        }
        long values[8] = {};
        std::sscanf(line + 4, "%ld %ld %ld %ld %ld %ld", &values[0], &values[1], &values[2],
                    &values[3], &values[4], &values[5]);
        errors = values[4]; // RcvbufErrors
    }
    std::fclose(f);
    return errors;
}

} // namespace bench
