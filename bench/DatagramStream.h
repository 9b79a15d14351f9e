// The benchmarks' traffic: terminal datagrams from a loopback sender, one at a time or as a
// steady stream.
#pragma once

#include "platform/WinSock.h"

#include <atomic>
#include <string>

namespace bench {

inline constexpr int STREAM_RATE = 20000; // datagrams per second
// The rate of PELKO_BENCH_RATE, or STREAM_RATE.
int StreamRate();
inline constexpr int LINE_CHARS = 40;

class Sender {
public:
    Sender();
    ~Sender();
    Sender(const Sender&) = delete;
    Sender& operator=(const Sender&) = delete;
    // One terminal datagram (id 0, reply port 0) with payload to 127.0.0.1:port; false, with
    // the system's words in Error(), when it could not be sent.
    bool Send(int port, const std::string& payload);
    const std::string& Error() const { return m_error; }

private:
    SOCKET m_socket;
    std::string m_error;
};

// "message N " filled with x to LINE_CHARS characters.
std::string Line(long i);

// Sends StreamRate() datagrams per second to 127.0.0.1:port for the given seconds, Line(0) first;
// sent counts them as they go. Ends early when stop (if given) is set; false, told on standard
// error, when a datagram could not be sent.
bool Stream(int port, int seconds, std::atomic<long>& sent,
            const std::atomic<bool>* stop = nullptr);

// UDP datagrams the system dropped for full receive buffers since boot, from the Linux kernel's
// counters (also under Wine, through its view of the Linux files); -1 when unknown.
long ReceiveBufferErrors();

// PELKO_BENCH_SECONDS, or fallback.
int StreamSeconds(int fallback);

} // namespace bench
