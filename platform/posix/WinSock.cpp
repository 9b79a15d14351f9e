// The socket interface's own rules (start-up, handles, sets, over-long datagrams, the local
// host entry) on top of the system calls of sys.
#include "platform/WinSock.h"

#include "platform/posix/SysSocket.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <cctype>
#include <climits>
#include <cstring>
#include <string>
#include <vector>

static_assert(std::endian::native == std::endian::little, "byte-order helpers assume x86 order");

namespace ws {
namespace {

// Start-ups not yet matched by a clean-up, for the whole process. The calls that need a started
// library test that this is above 0.
std::atomic<int> g_startups{0};
// Each thread has its own last error, so one thread's failure does not hide another's. A call that
// succeeds leaves it as it was.
thread_local int t_lastError = 0;

int Fail(int error) {
    t_lastError = error;
    return SOCKET_ERROR;
}

// Sets the last error itself, so a caller only has to return its own failure value.
bool Started() {
    if (g_startups.load() > 0) {
        return true;
    }
    t_lastError = WSANOTINITIALISED;
    return false;
}

// A handle as the system knows it, or -1 for one that cannot be a socket.
int Fd(SOCKET s) {
    // The range is tested before the cast; otherwise a large handle could be cut down to the
    // number of some other open descriptor.
    return s <= static_cast<SOCKET>(INT_MAX) ? static_cast<int>(s) : -1;
}

// The common frame of the calls on a handle: start-up is tested first, then the handle, then call
// runs with the descriptor. An error in its Result becomes the thread's last error and
// SOCKET_ERROR; otherwise the value is returned. The lambdas therefore report errors through the
// Result and do not touch the last error.
template <class Call> int Checked(SOCKET s, Call call) {
    if (!Started()) {
        return SOCKET_ERROR;
    }
    const int fd = Fd(s);
    if (fd < 0) {
        return Fail(WSAENOTSOCK);
    }
    const sys::Result r = call(fd);
    return r.error != 0 ? Fail(r.error) : static_cast<int>(r.value);
}

bool EqualNoCase(const std::string& a, const char* b) {
    // Given both ends, std::equal also compares the lengths, so a mere prefix does not match. The
    // casts are needed because tolower is undefined for negative char values.
    return std::equal(a.begin(), a.end(), b, b + std::strlen(b), [](char x, char y) {
        return std::tolower(static_cast<unsigned char>(x)) ==
               std::tolower(static_cast<unsigned char>(y));
    });
}

// The storage of the calling thread's host entry.
struct HostEntry {
    std::string name;
    std::vector<u_long> addresses;
    // Points into addresses, so it must be rebuilt whenever that vector changes.
    std::vector<char*> addressList;
    // An empty list, which is just its terminating null.
    char* aliases[1] = {nullptr};
    // Holds pointers into the members above, so copying a filled HostEntry would leave the copy
    // pointing at the original.
    hostent entry{};
};

} // namespace

int WSAStartup(WORD version, WSADATA* data) {
    // The low byte is the major version: 0x0202 is 2.2, and 0x0101 is 1.1.
    const unsigned major = version & 0xff, minor = version >> 8;
    if (data == nullptr) {
        // Errors are returned directly here, without setting the last error, as Windows Sockets
        // defines for this call.
        return WSAEFAULT;
    }
    std::memset(data, 0, sizeof *data);
    data->wHighVersion = MAKEWORD(2, 2);
    // A request above 2.2 is answered with 2.2; a lower one is echoed, so 1.1 stays 1.1.
    data->wVersion = (major > 2 || (major == 2 && minor > 2)) ? MAKEWORD(2, 2) : version;
    data->iMaxUdpDg = 0;
    std::strcpy(data->szDescription, "WinSock 2.0");
    std::strcpy(data->szSystemStatus, "Running");
    // The data is already filled in when a version is refused, but the start-up is not counted and
    // needs no clean-up.
    if (major < 1) {
        return WSAVERNOTSUPPORTED;
    }
    g_startups.fetch_add(1);
    return 0;
}

int WSACleanup() {
    int count = g_startups.load();
    // A plain decrement could take the count below 0 when two threads clean up at once. A failed
    // exchange reloads count, so the test against 0 is made on the fresh value each time round.
    while (count > 0 && !g_startups.compare_exchange_weak(count, count - 1)) {
    }
    return count > 0 ? 0 : Fail(WSANOTINITIALISED);
}

int WSAGetLastError() {
    return t_lastError;
}

SOCKET socket(int family, int type, int protocol) {
    if (!Started()) {
        return INVALID_SOCKET;
    }
    const sys::Result r = sys::Socket(family, type, protocol);
    if (r.error != 0) {
        // Called only to record the error; this function's failure value is INVALID_SOCKET, not
        // SOCKET_ERROR.
        Fail(r.error);
        return INVALID_SOCKET;
    }
    return static_cast<SOCKET>(r.value);
}

int bind(SOCKET s, const sockaddr* name, int nameLength) {
    return Checked(s, [&](int fd) {
        if (name == nullptr || nameLength < static_cast<int>(sizeof(sockaddr_in))) {
            return sys::Result{-1, WSAEFAULT};
        }
        sockaddr_in a;
        // Copied because the caller's buffer need not be aligned for a sockaddr_in. The length
        // test above keeps the copy within it.
        std::memcpy(&a, name, sizeof a);
        if (a.sin_family != AF_INET) {
            return sys::Result{-1, WSAEAFNOSUPPORT};
        }
        return sys::Bind(fd, a.sin_addr.s_addr, a.sin_port);
    });
}

int getsockname(SOCKET s, sockaddr* name, int* nameLength) {
    return Checked(s, [&](int fd) {
        if (name == nullptr || nameLength == nullptr ||
            *nameLength < static_cast<int>(sizeof(sockaddr_in))) {
            return sys::Result{-1, WSAEFAULT};
        }
        sockaddr_in a{};
        const sys::Result r = sys::LocalName(fd, a.sin_addr.s_addr, a.sin_port);
        if (r.error == 0) {
            // LocalName gives only address and port, so the family is added here before the caller
            // sees the structure.
            a.sin_family = AF_INET;
            std::memcpy(name, &a, sizeof a);
            *nameLength = sizeof a;
        }
        return r;
    });
}

int setsockopt(SOCKET s, int level, int name, const char* value, int valueLength) {
    // SetOption does the checks of value, length and option name.
    return Checked(s, [&](int fd) { return sys::SetOption(fd, level, name, value, valueLength); });
}

int getsockopt(SOCKET s, int level, int name, char* value, int* valueLength) {
    return Checked(s, [&](int fd) {
        // Tested here because the next call binds a reference to it. A null value is caught in
        // GetOption.
        if (valueLength == nullptr) {
            return sys::Result{-1, WSAEFAULT};
        }
        return sys::GetOption(fd, level, name, value, *valueLength);
    });
}

int ioctlsocket(SOCKET s, long command, u_long* argument) {
    return Checked(s, [&](int fd) {
        if (argument == nullptr) {
            return sys::Result{-1, WSAEFAULT};
        }
        if (command == FIONBIO) {
            // Any nonzero argument switches blocking off, and 0 switches it back on.
            return sys::SetNonBlocking(fd, *argument != 0);
        }
        if (command == FIONREAD) {
            const sys::Result r = sys::BytesReadable(fd);
            if (r.error == 0) {
                *argument = static_cast<u_long>(r.value);
            }
            return r;
        }
        return sys::Result{-1, WSAEINVAL};
    });
}

int select(int /*ignored*/, fd_set* read, fd_set* write, fd_set* except, timeval* timeout) {
    if (!Started()) {
        return SOCKET_ERROR;
    }
    // One entry for each distinct descriptor, whatever the number of sets it is in. add does not
    // test for room, so kMaxWaitEntries must stay at least three times kFdSetSize.
    sys::WaitEntry entries[sys::kMaxWaitEntries];
    std::size_t count = 0;
    sys::WaitEntry* const first = entries;
    // Gives first + count when the descriptor has no entry yet, which is also the slot where add
    // puts the new one.
    auto find = [&](int fd) {
        return std::find_if(first, first + count,
                            [fd](const sys::WaitEntry& e) { return e.fd == fd; });
    };
    auto add = [&](fd_set* set, int which) -> bool {
        if (set == nullptr) {
            return true;
        }
        // Tested before the loop, so a wrong count cannot lead to reading beyond fd_array.
        if (set->fd_count > static_cast<u_int>(kFdSetSize)) {
            return false;
        }
        for (u_int i = 0; i < set->fd_count; ++i) {
            const int fd = Fd(set->fd_array[i]);
            if (fd < 0) {
                return false;
            }
            sys::WaitEntry* found = find(fd);
            if (found == first + count) {
                *found = {fd, false, false, false, false, false, false, false};
                ++count;
            }
            (which == 0 ? found->read : which == 1 ? found->write : found->except) = true;
        }
        return true;
    };
    if (!add(read, 0) || !add(write, 1) || !add(except, 2)) {
        return Fail(WSAENOTSOCK);
    }
    // Windows Sockets refuses a select without sockets, so it cannot serve as a plain sleep.
    if (count == 0) {
        return Fail(WSAEINVAL);
    }
    // -1 is what a missing timeout means to Wait: no limit. A timeout of zero looks once and
    // returns.
    long long micros = -1;
    if (timeout != nullptr) {
        if (timeout->tv_sec < 0 || timeout->tv_usec < 0) {
            return Fail(WSAEINVAL);
        }
        // Widened before multiplying, so large second counts do not overflow. 1 s and 500000
        // microseconds give 1500000.
        micros = static_cast<long long>(timeout->tv_sec) * 1000000 + timeout->tv_usec;
    }
    const sys::Result r = sys::Wait(entries, count, micros);
    if (r.error != 0) {
        // The sets are still untouched here; they are cut down only after a successful wait.
        return Fail(r.error);
    }
    // Each set keeps only its sockets that are ready.
    auto keepReady = [&](fd_set* set, int which) {
        if (set == nullptr) {
            return;
        }
        // The set is packed in place, which works because kept never passes i. With sockets 5, 7
        // and 9 of which 7 and 9 are ready, the array begins 7, 9 and the count is 2.
        u_int kept = 0;
        for (u_int i = 0; i < set->fd_count; ++i) {
            const int fd = Fd(set->fd_array[i]);
            // The search cannot miss: add made an entry for each socket of the set before the
            // wait.
            const sys::WaitEntry& e = *find(fd);
            const bool ready = which == 0 ? e.readReady : which == 1 ? e.writeReady : e.exceptReady;
            if (ready) {
                set->fd_array[kept++] = set->fd_array[i];
            }
        }
        set->fd_count = kept;
    };
    keepReady(read, 0);
    keepReady(write, 1);
    keepReady(except, 2);
    // Counted from the sets and not taken from Wait: a socket ready in two sets counts twice here,
    // but once there.
    return static_cast<int>((read ? read->fd_count : 0) + (write ? write->fd_count : 0) +
                            (except ? except->fd_count : 0));
}

int recvfrom(SOCKET s, char* buffer, int length, int flags, sockaddr* from, int* fromLength) {
    return Checked(s, [&](int fd) {
        // A caller that does not want the sender passes a null from, and fromLength is then not
        // looked at.
        if (buffer == nullptr || length < 0 ||
            (from != nullptr &&
             (fromLength == nullptr || *fromLength < static_cast<int>(sizeof(sockaddr_in))))) {
            return sys::Result{-1, WSAEFAULT};
        }
        constexpr int kMsgPeek = 0x2;
        // Peeking is the only flag supported; any other bit is refused before data is taken from
        // the socket.
        if ((flags & ~kMsgPeek) != 0) {
            return sys::Result{-1, WSAEOPNOTSUPP};
        }
        sockaddr_in source{};
        sys::Result r = sys::ReceiveFrom(fd, buffer, length, (flags & kMsgPeek) != 0,
                                         source.sin_addr.s_addr, source.sin_port);
        if (r.error != 0) {
            return r;
        }
        // Done before the length test, so the caller learns the sender even of a datagram that was
        // too long.
        if (from != nullptr) {
            source.sin_family = AF_INET;
            std::memcpy(from, &source, sizeof source);
            *fromLength = sizeof source;
        }
        if (r.value > length) {
            // The buffer holds the first bytes; the rest of the datagram is gone.
            return sys::Result{-1, WSAEMSGSIZE};
        }
        return r;
    });
}

int sendto(SOCKET s, const char* buffer, int length, int flags, const sockaddr* to, int toLength) {
    return Checked(s, [&](int fd) {
        // A null buffer is allowed with length 0, which sends an empty datagram.
        if ((buffer == nullptr && length > 0) || length < 0 || to == nullptr ||
            toLength < static_cast<int>(sizeof(sockaddr_in))) {
            return sys::Result{-1, WSAEFAULT};
        }
        if (flags != 0) {
            return sys::Result{-1, WSAEOPNOTSUPP};
        }
        sockaddr_in a;
        std::memcpy(&a, to, sizeof a);
        if (a.sin_family != AF_INET) {
            return sys::Result{-1, WSAEAFNOSUPPORT};
        }
        // Windows Sockets refuses the blank address and port 0 as destinations; Linux would
        // take 0.0.0.0 for this host and deliver the datagram here.
        if (a.sin_addr.s_addr == 0 || a.sin_port == 0) {
            return sys::Result{-1, WSAEADDRNOTAVAIL};
        }
        return sys::SendTo(fd, buffer, length, a.sin_addr.s_addr, a.sin_port);
    });
}

int closesocket(SOCKET s) {
    return Checked(s, [](int fd) { return sys::Close(fd); });
}

int gethostname(char* name, int nameLength) {
    if (!Started()) {
        return SOCKET_ERROR;
    }
    std::string host;
    const sys::Result r = sys::HostName(host);
    if (r.error != 0) {
        return Fail(r.error);
    }
    // The terminating zero needs room too: a name of 4 characters takes a nameLength of at least
    // 5.
    if (name == nullptr || nameLength < static_cast<int>(host.size()) + 1) {
        return Fail(WSAEFAULT);
    }
    std::memcpy(name, host.c_str(), host.size() + 1);
    return 0;
}

hostent* gethostbyname(const char* name) {
    if (!Started()) {
        return nullptr;
    }
    // The returned pointer leads into this. It stays valid until the same thread's next successful
    // lookup, and the caller must not free it.
    thread_local HostEntry t_entry;
    std::string own;
    // On failure own stays empty, and a name that is not empty then goes to the resolver.
    sys::HostName(own);
    std::vector<u_long> addresses;
    std::string canonical;
    if (name == nullptr || *name == 0 || EqualNoCase(own, name)) {
        // The local host: its interface addresses, as the desktop platform lists them.
        addresses = sys::InterfaceAddresses();
        // With no interface up, the local host can still be reached by the loopback address.
        if (addresses.empty()) {
            addresses.push_back(htonl(INADDR_LOOPBACK));
        }
        canonical = own;
    } else {
        addresses = sys::Resolve(name);
        canonical = name;
    }
    // Tested before the entry is changed, so a failed lookup leaves the thread's previous result
    // intact.
    if (addresses.empty()) {
        t_lastError = WSAHOST_NOT_FOUND;
        return nullptr;
    }
    HostEntry& e = t_entry;
    e.name = canonical;
    // The addresses must be in their final place before the loop below takes pointers to them.
    e.addresses = std::move(addresses);
    e.addressList.clear();
    for (auto& a : e.addresses) {
        e.addressList.push_back(reinterpret_cast<char*>(&a));
    }
    // Callers walk the list up to this null.
    e.addressList.push_back(nullptr);
    e.entry.h_name = e.name.data();
    e.entry.h_aliases = e.aliases;
    e.entry.h_addrtype = AF_INET;
    // The size in bytes of an IPv4 address, which is what each list pointer leads to.
    e.entry.h_length = 4;
    e.entry.h_addr_list = e.addressList.data();
    return &e.entry;
}

} // namespace ws

std::string AfxSocketErrorText(int error) {
    return sys::ErrorText(error);
}
