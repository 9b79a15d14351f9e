/*
 * Carries out socket calls given in the interface's constants by translating the arguments through
 * small tables, making the POSIX call and packing the outcome into a Result. A failing system
 * call's errno is translated at once, before another call can overwrite it. Nothing is kept here
 * between calls: lasting state belongs to the descriptor the caller passes in. Addresses and ports
 * stay in network byte order all the way through. The functions that list interfaces or resolve
 * names return vectors instead, and a failure there shows as an empty one.
 */
#include "platform/posix/SysSocket.h"

#include <arpa/inet.h>
#include <cerrno>
#include <climits>
#include <cstring>
#include <fcntl.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

namespace sys {
namespace {

// The interface's constants, as the desktop platform numbers them.
constexpr int kAfInet = 2, kSockStream = 1, kSockDgram = 2, kIpprotoTcp = 6, kIpprotoUdp = 17;
constexpr int kSolSocket = 0xffff;

// In these three tables a row is the interface's value, then the system's. A value without a row
// is refused by Socket.
constexpr int kFamilies[][2] = {{kAfInet, AF_INET}};
constexpr int kTypes[][2] = {{kSockStream, SOCK_STREAM}, {kSockDgram, SOCK_DGRAM}};
// The row of zeros lets a caller leave the choice of protocol to the system.
constexpr int kProtocols[][2] = {{0, 0}, {kIpprotoTcp, IPPROTO_TCP}, {kIpprotoUdp, IPPROTO_UDP}};

// Level and name together are the key; the posix pair is what the system call gets.
struct OptionMap {
    int level, name;
    int posixLevel, posixName;
};
constexpr OptionMap kOptions[] = {
    {kSolSocket, 0x0004, SOL_SOCKET, SO_REUSEADDR}, {kSolSocket, 0x0020, SOL_SOCKET, SO_BROADCAST},
    {kSolSocket, 0x1001, SOL_SOCKET, SO_SNDBUF},    {kSolSocket, 0x1002, SOL_SOCKET, SO_RCVBUF},
    {kSolSocket, 0x1008, SOL_SOCKET, SO_TYPE},
};

// Rows are errno, then WSA code. Several errno values share a code, and ErrnoOf takes the first
// row that matches, so row order decides the text: 10038 is described as EBADF, not ENOTSOCK. A
// refused datagram counts as a reset connection, as Windows Sockets reports it for UDP.
constexpr int kErrors[][2] = {
    {EINTR, 10004},           {EFAULT, 10014},     {EINVAL, 10022},       {EMFILE, 10024},
    {ENFILE, 10024},          {EAGAIN, 10035},     {EINPROGRESS, 10036},  {EBADF, 10038},
    {ENOTSOCK, 10038},        {EMSGSIZE, 10040},   {ENOPROTOOPT, 10042},  {EPROTONOSUPPORT, 10043},
    {ESOCKTNOSUPPORT, 10044}, {EOPNOTSUPP, 10045}, {EAFNOSUPPORT, 10047}, {EADDRINUSE, 10048},
    {EADDRNOTAVAIL, 10049},   {ENETDOWN, 10050},   {ENETUNREACH, 10051},  {ECONNREFUSED, 10054},
    {ECONNRESET, 10054},      {ENOBUFS, 10055},    {ENOMEM, 10055},       {EHOSTUNREACH, 10065},
    {EACCES, 10013},          {EPERM, 10013},
};
constexpr int kWsaEinval = 10022;

int Lookup(const int (*table)[2], size_t rows, int from, int fallback) {
    for (size_t i = 0; i < rows; ++i) {
        if (table[i][0] == from) {
            return table[i][1];
        }
    }
    return fallback;
}
template <size_t N> int Lookup(const int (&table)[N][2], int from, int fallback) {
    return Lookup(table, N, from, fallback);
}

// The reverse of the errno translation, for ErrorText. 0 means no row has the code, since no errno
// value is 0.
int ErrnoOf(int wsaError) {
    for (const auto& row : kErrors) {
        if (row[1] == wsaError) {
            return row[0];
        }
    }
    return 0;
}

Result Fail(int error) {
    return {-1, error};
}
// Call this directly after the failing call, while errno is still its own. An errno without a row
// becomes WSAEINVAL.
Result FromErrno() {
    return Fail(Lookup(kErrors, errno, kWsaEinval));
}
Result Ok(long value = 0) {
    return {value, 0};
}

// Both values must already be in network order; they are stored without conversion.
sockaddr_in Address(std::uint32_t addressNet, std::uint16_t portNet) {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = portNet;
    a.sin_addr.s_addr = addressNet;
    return a;
}

// The pointer is into the constant table, so it stays valid; null means the option is not
// supported.
const OptionMap* FindOption(int level, int name) {
    for (const auto& row : kOptions) {
        if (row.level == level && row.name == name) {
            return &row;
        }
    }
    return nullptr;
}

} // namespace

// The checks run in the order family, type, protocol, so a call with both an unknown family and an
// unknown type reports the family.
Result Socket(int family, int type, int protocol) {
    const int f = Lookup(kFamilies, family, -1);
    const int t = Lookup(kTypes, type, -1);
    const int p = Lookup(kProtocols, protocol, -1);
    if (f < 0) {
        return Fail(10047); // WSAEAFNOSUPPORT
    }
    if (t < 0) {
        return Fail(10044); // WSAESOCKTNOSUPPORT
    }
    if (p < 0) {
        return Fail(10043); // WSAEPROTONOSUPPORT
    }
    // Close-on-exec keeps the socket from leaking into a program this process starts.
    const int fd = ::socket(f, t | SOCK_CLOEXEC, p);
    return fd < 0 ? FromErrno() : Ok(fd);
}

Result Close(int fd) {
    // Not repeated on EINTR: Linux has released the descriptor by then, and a second close could
    // hit one that another thread has just been given.
    return ::close(fd) == 0 ? Ok() : FromErrno();
}

Result Bind(int fd, std::uint32_t addressNet, std::uint16_t portNet) {
    const sockaddr_in a = Address(addressNet, portNet);
    return ::bind(fd, reinterpret_cast<const sockaddr*>(&a), sizeof a) == 0 ? Ok() : FromErrno();
}

Result LocalName(int fd, std::uint32_t& addressNet, std::uint16_t& portNet) {
    sockaddr_in a{};
    socklen_t length = sizeof a;
    if (::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &length) != 0) {
        return FromErrno();
    }
    // Written only after success, so a failing call leaves the caller's variables alone.
    addressNet = a.sin_addr.s_addr;
    portNet = a.sin_port;
    return Ok();
}

Result SetOption(int fd, int level, int name, const void* value, int length) {
    const OptionMap* option = FindOption(level, name);
    if (option == nullptr) {
        return Fail(10042); // WSAENOPROTOOPT
    }
    // Each supported option is an int. A longer value is accepted, but only its first sizeof(int)
    // bytes are used.
    if (value == nullptr || length < static_cast<int>(sizeof(int))) {
        return Fail(10014); // WSAEFAULT
    }
    int v;
    // Copied because the caller's bytes need not be aligned for an int.
    std::memcpy(&v, value, sizeof v);
    return ::setsockopt(fd, option->posixLevel, option->posixName, &v, sizeof v) == 0 ? Ok()
                                                                                      : FromErrno();
}

Result GetOption(int fd, int level, int name, void* value, int& length) {
    const OptionMap* option = FindOption(level, name);
    if (option == nullptr) {
        return Fail(10042);
    }
    if (value == nullptr || length < static_cast<int>(sizeof(int))) {
        return Fail(10014);
    }
    int v = 0;
    socklen_t size = sizeof v;
    if (::getsockopt(fd, option->posixLevel, option->posixName, &v, &size) != 0) {
        return FromErrno();
    }
    // The system's value is brought back to the interface's terms. A buffer set to 65536 is
    // reported by Linux as 131072 and returned as 65536.
    if (option->posixName == SO_RCVBUF || option->posixName == SO_SNDBUF) {
        // Linux reports twice the size it was given, the half it adds for its own bookkeeping.
        v /= 2;
    } else if (option->posixName == SO_TYPE) {
        v = v == SOCK_DGRAM ? kSockDgram : kSockStream;
    } else {
        // The options left are switches; any nonzero value is given as 1.
        v = v != 0 ? 1 : 0;
    }
    std::memcpy(value, &v, sizeof v);
    length = sizeof v;
    return Ok();
}

Result SetNonBlocking(int fd, bool on) {
    // The current flags are read first so that only O_NONBLOCK changes and the other status flags
    // survive.
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags < 0) {
        return FromErrno();
    }
    const int wanted = on ? (flags | O_NONBLOCK) : (flags & ~O_NONBLOCK);
    return ::fcntl(fd, F_SETFL, wanted) == 0 ? Ok() : FromErrno();
}

Result BytesReadable(int fd) {
    // For a UDP socket Linux gives the size of the next waiting datagram, not the sum of all, and
    // 0 when none waits.
    int count = 0;
    return ::ioctl(fd, FIONREAD, &count) == 0 ? Ok(count) : FromErrno();
}

Result Wait(WaitEntry* entries, std::size_t count, long long timeoutMicros) {
    // Must come before the loop below: it is what keeps the fixed array from being overrun.
    if (count > kMaxWaitEntries) {
        return Fail(10022);
    }
    pollfd polls[kMaxWaitEntries];
    for (std::size_t i = 0; i < count; ++i) {
        const WaitEntry& e = entries[i];
        short events = 0;
        events |= e.read ? POLLIN : 0;
        events |= e.write ? POLLOUT : 0;
        events |= e.except ? POLLPRI : 0;
        polls[i] = {e.fd, events, 0};
    }
    // A time-out of 2500000 microseconds becomes 2 s and 500000000 ns. For a negative one these
    // values are computed but not used, as ppoll then gets a null pointer.
    timespec left{};
    left.tv_sec = static_cast<time_t>(timeoutMicros / 1000000);
    left.tv_nsec = static_cast<long>(timeoutMicros % 1000000) * 1000;
    // The end is fixed once on the monotonic clock, so interruptions do not lengthen the wait and
    // a change of the wall clock does not affect it.
    timespec deadline{};
    ::clock_gettime(CLOCK_MONOTONIC, &deadline);
    deadline.tv_sec += left.tv_sec;
    deadline.tv_nsec += left.tv_nsec;
    // Both nanosecond parts are below one second, so a single carry is enough.
    if (deadline.tv_nsec >= 1000000000) {
        deadline.tv_sec += 1;
        deadline.tv_nsec -= 1000000000;
    }
    int ready;
    for (;;) {
        ready = ::ppoll(polls, count, timeoutMicros >= 0 ? &left : nullptr, nullptr);
        if (ready >= 0 || errno != EINTR) {
            break;
        }
        // Interrupted: wait only for what is left of the time-out.
        timespec now{};
        ::clock_gettime(CLOCK_MONOTONIC, &now);
        // The nanosecond difference may be negative and still adds up: from 9 s 900000000 ns to 10
        // s 200000000 ns is 1000000000 - 700000000 = 300000000 ns.
        long long ns =
            (deadline.tv_sec - now.tv_sec) * 1000000000LL + (deadline.tv_nsec - now.tv_nsec);
        // ppoll rejects a negative time. With 0 it looks once more and returns.
        ns = ns < 0 ? 0 : ns;
        left.tv_sec = static_cast<time_t>(ns / 1000000000);
        left.tv_nsec = static_cast<long>(ns % 1000000000);
    }
    if (ready < 0) {
        return FromErrno();
    }
    long readyCount = 0;
    for (std::size_t i = 0; i < count; ++i) {
        const short r = polls[i].revents;
        auto& e = entries[i];
        e.invalid = (r & POLLNVAL) != 0;
        // An error or hang-up makes a socket readable, as a read then reports it.
        e.readReady = e.read && (r & (POLLIN | POLLERR | POLLHUP)) != 0;
        e.writeReady = e.write && (r & POLLOUT) != 0;
        e.exceptReady = e.except && (r & POLLPRI) != 0;
        // One bad descriptor fails the whole wait; the entries after it do not get their results
        // set.
        if (e.invalid) {
            return Fail(10038); // WSAENOTSOCK
        }
        // An entry counts once, even when it is ready for both reading and writing.
        readyCount += (e.readReady || e.writeReady || e.exceptReady) ? 1 : 0;
    }
    return Ok(readyCount);
}

Result ReceiveFrom(int fd, char* buffer, int length, bool peek, std::uint32_t& fromAddressNet,
                   std::uint16_t& fromPortNet) {
    sockaddr_in from{};
    socklen_t fromLength = sizeof from;
    ssize_t n;
    do {
        // MSG_TRUNC makes the call return the datagram's real length: 1500 bytes arriving for a
        // 512-byte buffer give 1500, with 512 stored. That is how the caller notices the cut.
        n = ::recvfrom(fd, buffer, static_cast<size_t>(length), MSG_TRUNC | (peek ? MSG_PEEK : 0),
                       reinterpret_cast<sockaddr*>(&from), &fromLength);
    } while (n < 0 && errno == EINTR);
    if (n < 0) {
        return FromErrno();
    }
    fromAddressNet = from.sin_addr.s_addr;
    fromPortNet = from.sin_port;
    return Ok(static_cast<long>(n));
}

Result SendTo(int fd, const char* buffer, int length, std::uint32_t toAddressNet,
              std::uint16_t toPortNet) {
    const sockaddr_in to = Address(toAddressNet, toPortNet);
    ssize_t n;
    do {
        // MSG_NOSIGNAL turns a broken connection into an error instead of a SIGPIPE, which would
        // end the process by default.
        n = ::sendto(fd, buffer, static_cast<size_t>(length), MSG_NOSIGNAL,
                     reinterpret_cast<const sockaddr*>(&to), sizeof to);
    } while (n < 0 && errno == EINTR);
    return n < 0 ? FromErrno() : Ok(static_cast<long>(n));
}

Result HostName(std::string& name) {
    // One byte more than the call is told of, and zeroed, so the name is terminated even when it
    // fills the rest.
    char buffer[HOST_NAME_MAX + 1] = {};
    if (::gethostname(buffer, sizeof buffer - 1) != 0) {
        return FromErrno();
    }
    name = buffer;
    return Ok();
}

std::vector<Interface> Interfaces() {
    std::vector<Interface> result;
    ifaddrs* list = nullptr;
    if (::getifaddrs(&list) != 0) {
        return result;
    }
    for (ifaddrs* i = list; i != nullptr; i = i->ifa_next) {
        // An interface may have no address at all, so the null test must come before the family is
        // read. One with several IPv4 addresses gives an element for each.
        if (i->ifa_addr == nullptr || i->ifa_addr->sa_family != AF_INET ||
            (i->ifa_flags & IFF_UP) == 0) {
            continue;
        }
        const auto* a = reinterpret_cast<const sockaddr_in*>(i->ifa_addr);
        // The netmask may be missing; it is then given as 0.
        const auto* m = reinterpret_cast<const sockaddr_in*>(i->ifa_netmask);
        result.push_back({i->ifa_name, a->sin_addr.s_addr, m != nullptr ? m->sin_addr.s_addr : 0,
                          (i->ifa_flags & IFF_LOOPBACK) != 0});
    }
    ::freeifaddrs(list);
    return result;
}

std::vector<std::uint32_t> InterfaceAddresses() {
    std::vector<std::uint32_t> outer, loopback;
    for (const Interface& i : Interfaces()) {
        (i.loopback ? loopback : outer).push_back(i.addressNet);
    }
    // Each group keeps the system's order; only the loopback addresses move to the end.
    outer.insert(outer.end(), loopback.begin(), loopback.end());
    return outer;
}

std::vector<std::uint32_t> Resolve(const std::string& name) {
    std::vector<std::uint32_t> result;
    addrinfo hints{};
    hints.ai_family = AF_INET;
    // Without a socket type getaddrinfo would list each address once per type.
    hints.ai_socktype = SOCK_DGRAM;
    addrinfo* list = nullptr;
    if (::getaddrinfo(name.c_str(), nullptr, &hints, &list) != 0) {
        return result;
    }
    for (addrinfo* i = list; i != nullptr; i = i->ai_next) {
        const auto* a = reinterpret_cast<const sockaddr_in*>(i->ai_addr);
        // An address that is listed again is dropped; the first place it had is kept.
        bool seen = false;
        for (auto r : result) {
            seen = seen || r == a->sin_addr.s_addr;
        }
        if (!seen) {
            result.push_back(a->sin_addr.s_addr);
        }
    }
    ::freeaddrinfo(list);
    return result;
}

std::string ErrorText(int wsaError) {
    const int error = ErrnoOf(wsaError);
    // A code without a row, such as 10093, gives "error 10093".
    return error != 0 ? std::strerror(error) : "error " + std::to_string(wsaError);
}

} // namespace sys
