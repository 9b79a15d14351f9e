// How fast the datagram link receives on loopback compared with a bare recvfrom loop, and
// how much heap a queued message holds. Prints its figures; sends only to 127.0.0.1. When the
// datagrams cannot be sent, or a receiver takes none of them, says so and exits 1.
#include "platform/WinSock.h"
#include "transport/DatagramLink.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#ifdef __GLIBC__
#include <malloc.h>
#endif

namespace {

using Clock = std::chrono::steady_clock;
// Bytes of text behind the terminal header; the datagram sent is longer by TERMINAL_HEADER_SIZE.
constexpr int PAYLOAD = 64;
constexpr auto TRIAL = std::chrono::milliseconds(300);
// In host byte order; Loopback turns it into network order for the socket calls.
constexpr std::uint32_t LOOPBACK = 0x7f000001;

[[noreturn]] void Fail(const std::string& what) {
    throw std::runtime_error(what);
}

ws::sockaddr_in Loopback(int port) {
    ws::sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = ws::htonl(LOOPBACK);
    a.sin_port = ws::htons(static_cast<ws::u_short>(port));
    return a;
}

// Port goes in and comes out: 0 lets the system choose a free one, and getsockname reports which.
// The caller owns the socket and must close it. Callers that need just a free port number close it
// at once.
SOCKET BoundSocket(int& port) {
    SOCKET s = ws::socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
    ws::sockaddr_in a = Loopback(port);
    ws::bind(s, reinterpret_cast<ws::sockaddr*>(&a), sizeof a);
    int length = sizeof a;
    ws::getsockname(s, reinterpret_cast<ws::sockaddr*>(&a), &length);
    port = ws::ntohs(a.sin_port);
    return s;
}

std::vector<BYTE> Datagram() {
    std::vector<BYTE> d(TERMINAL_HEADER_SIZE + PAYLOAD, 'p');
    WriteTerminalHeader(d.data(), 1, 0);
    return d;
}

// Sends for one trial at the given rate; returns how many went out.
long SendAt(double rate, int port) {
    int ignored = 0;
    SOCKET s = BoundSocket(ignored);
    const ws::sockaddr_in to = Loopback(port);
    const auto d = Datagram();
    const auto start = Clock::now();
    const long total = static_cast<long>(rate * std::chrono::duration<double>(TRIAL).count());
    for (long i = 0; i < total; ++i) {
        // Due times come from the start, so delays do not add up. At 20,000 a second datagram 3 is
        // due after 150,000 ns.
        const auto due = start + std::chrono::nanoseconds(static_cast<long long>(i * 1e9 / rate));
        // Spins instead of sleeping, because a sleep is too coarse for gaps of 50 microseconds and
        // less.
        while (Clock::now() < due) {
        }
        if (ws::sendto(s, reinterpret_cast<const char*>(d.data()), static_cast<int>(d.size()), 0,
                       reinterpret_cast<const ws::sockaddr*>(&to), sizeof to) < 0) {
            // Read before closesocket, which could replace the error with its own.
            const int error = ws::WSAGetLastError();
            ws::closesocket(s);
            Fail("cannot send to 127.0.0.1:" + std::to_string(port) + ": " +
                 AfxSocketErrorText(error));
        }
    }
    ws::closesocket(s);
    return total;
}

// A receiver under test: counts what arrived since the last reset.
struct Receiver {
    virtual ~Receiver() = default;
    virtual int Port() const = 0;
    virtual long Drain() = 0; // waits briefly for stragglers, returns the count and resets it
};

struct LinkReceiver : Receiver {
    CDatagramLink link;
    int port;
    explicit LinkReceiver(int p) : port(p) {
        // The port is set before the flag that makes the link take it up. The pause gives it time
        // to do so; datagrams sent earlier would be lost and count against the first rate.
        link.m_port = port;
        link.m_rebind = true;
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
    }
    int Port() const override { return port; }
    long Drain() override {
        std::this_thread::sleep_for(std::chrono::milliseconds(150));
        long n = 0;
        // TakeMessage hands over ownership, so the messages are deleted here; null means the queue
        // is empty.
        while (ReceivedMessage* m = link.TakeMessage()) {
            delete m;
            ++n;
        }
        return n;
    }
};

struct BareReceiver : Receiver {
    // Must stay declared before s: members are initialised in this order, and BoundSocket reads
    // the 0 and writes the chosen port back.
    int port = 0;
    SOCKET s;
    std::atomic<long> count{0};
    std::thread thread;
    BareReceiver() : s(BoundSocket(port)) {
        thread = std::thread([this] {
            char buffer[MAX_TERMINAL_DATAGRAM];
            // Blocking reads, nothing else: a one-byte datagram ends the loop.
            for (;;) {
                const int n = ws::recvfrom(s, buffer, sizeof buffer, 0, nullptr, nullptr);
                if (n == 1) {
                    break;
                }
                // Empty datagrams and failed reads are not counted, and do not end the loop
                // either.
                if (n > 0) {
                    ++count;
                }
            }
        });
    }
    // The thread sits in a blocking read, so a one-byte datagram to its own port wakes and ends
    // it. It is joined before s is closed, since it reads from that socket until then.
    ~BareReceiver() override {
        int ignored = 0;
        SOCKET stopper = BoundSocket(ignored);
        const ws::sockaddr_in to = Loopback(port);
        ws::sendto(stopper, "x", 1, 0, reinterpret_cast<const ws::sockaddr*>(&to), sizeof to);
        thread.join();
        ws::closesocket(stopper);
        ws::closesocket(s);
    }
    int Port() const override { return port; }
    long Drain() override {
        std::this_thread::sleep_for(std::chrono::milliseconds(150));
        // Reads and clears in one step, so a datagram counted at that moment goes into the next
        // result instead of vanishing.
        return count.exchange(0);
    }
};

// The highest rate at which a whole trial arrives without loss, by doubling then bisection.
double ZeroLossRate(Receiver& r, const char* name) {
    // good is the highest rate that passed and bad the lowest that failed; bad at 0 means none has
    // failed yet.
    double good = 0, bad = 0, rate = 20000;
    long received = 0;
    auto lossless = [&](double at) {
        // Two clean trials in a row count; one loss fails the rate.
        for (int i = 0; i < 2; ++i) {
            const long sent = SendAt(at, r.Port());
            const long drained = r.Drain();
            // Summed over the whole search, so the check below fires only while nothing has ever
            // arrived; losing a whole trial later is merely a failed rate.
            received += drained;
            if (received == 0) {
                // Not slow but deaf: its port is not what it listens on.
                Fail(std::string("the ") + name + " received none of " + std::to_string(sent) +
                     " datagrams sent to 127.0.0.1:" + std::to_string(r.Port()));
            }
            if (drained < sent) {
                return false;
            }
        }
        return true;
    };
    // Tries 20,000, 40,000 and so on up to 2,560,000, as the next doubling passes the limit. If
    // that one is clean too, it is the result.
    while (rate < 5e6) {
        if (!lossless(rate)) {
            bad = rate;
            break;
        }
        good = rate;
        rate *= 2;
    }
    if (bad == 0) {
        return good;
    }
    // Six halvings narrow the gap 64 times: between 160,000 passed and 320,000 failed, 2500 a
    // second remain. When the first rate already failed, the search runs between 0 and 20,000.
    for (int i = 0; i < 6; ++i) {
        const double mid = (good + bad) / 2;
        (lossless(mid) ? good : bad) = mid;
    }
    // The lower bound, so the result is a rate that passed both trials, or 0 when none did.
    return good;
}

// Lets messages pile up in the link without taking them, and divides the growth of the allocated
// bytes by the number queued. Without glibc there is no such count and the result is 0.
double HeapPerMessage() {
#ifdef __GLIBC__
    int port = 0;
    ws::closesocket(BoundSocket(port));
    LinkReceiver r(port);
    constexpr int N = 20000;
    // Read after the link is set up, so its own memory stays out of the difference.
    const size_t before = mallinfo2().uordblks;
    int ignored = 0;
    SOCKET s = BoundSocket(ignored);
    const ws::sockaddr_in to = Loopback(port);
    const auto d = Datagram();
    int queued = 0;
    for (int i = 0; i < N; ++i) {
        ws::sendto(s, reinterpret_cast<const char*>(d.data()), static_cast<int>(d.size()), 0,
                   reinterpret_cast<const ws::sockaddr*>(&to), sizeof to);
        // A pause after each 64 datagrams gives the link time to empty the socket's buffer, so
        // that fewer are dropped.
        if (i % 64 == 63) {
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    const size_t after = mallinfo2().uordblks;
    // The link may still be adding messages, so its lock is held while the list is walked.
    r.link.m_lock.Lock();
    for (ReceivedMessage* m = r.link.m_head; m != nullptr; m = m->m_next) {
        ++queued;
    }
    r.link.m_lock.Unlock();
    ws::closesocket(s);
    // Also keeps the division below from dividing by zero.
    if (queued == 0) {
        Fail("the link queued none of " + std::to_string(N) +
             " datagrams sent to 127.0.0.1:" + std::to_string(port));
    }
    // Divided by those found in the queue and not by the 20,000 sent, as some may have been
    // dropped.
    return double(after - before) / queued;
#else
    return 0;
#endif
}

void Measure() {
    std::printf("Loopback, %d-byte payloads, %lld ms trials\n", PAYLOAD,
                static_cast<long long>(TRIAL.count()));

    // Scheduling noise on a small machine moves single searches a lot: interleave several
    // searches of each receiver and take the medians.
    constexpr int ROUNDS = 3;
    std::vector<double> linkRates, bareRates;
    for (int round = 0; round < ROUNDS; ++round) {
        int port = 0;
        ws::closesocket(BoundSocket(port));
        {
            // Each receiver lives in its own block, so the link is gone before the bare loop
            // starts and the two do not compete for the processor.
            LinkReceiver link(port);
            linkRates.push_back(ZeroLossRate(link, "link"));
        }
        {
            BareReceiver bare;
            bareRates.push_back(ZeroLossRate(bare, "bare recvfrom loop"));
        }
        std::printf("round %d: link %.0f/s, bare %.0f/s\n", round + 1, linkRates.back(),
                    bareRates.back());
    }
    std::sort(linkRates.begin(), linkRates.end());
    std::sort(bareRates.begin(), bareRates.end());
    // With three rounds the sorted index 1 is the middle one, so a single odd round does not
    // decide the figure.
    const double linkRate = linkRates[ROUNDS / 2];
    const double bareRate = bareRates[ROUNDS / 2];
    std::printf("link, highest zero-loss rate (median): %10.0f datagrams/s\n", linkRate);
    std::printf("bare recvfrom loop, same (median):     %10.0f datagrams/s\n", bareRate);
    std::printf("ratio link / bare:                     %10.2f (goal >= 0.80)\n",
                bareRate > 0 ? linkRate / bareRate : 0.0);
    std::printf("heap held per queued 64-byte message:  %10.1f bytes\n", HeapPerMessage());
}

} // namespace

int main() {
    ws::WSADATA data;
    // Comes before Measure because sockets need it on Windows.
    ws::WSAStartup(MAKEWORD(2, 2), &data);
    try {
        Measure();
    } catch (const std::exception& failure) {
        std::fflush(stdout);
        std::fprintf(stderr, "link_bench: %s\n", failure.what());
        return 1;
    }
    return 0;
}
