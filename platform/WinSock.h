// The socket interface (Windows Sockets 2), IPv4 UDP as the program uses it.
//
// Functions and structures live in namespace ws, because the C library already declares some
// of their names (select, fd_set, timeval) in the global namespace; constants and the SOCKET
// type keep their global names. On Windows, ws names the system's own functions.
#pragma once

#include "platform/Types.h"

#include <string>

// Not of the interface itself: the system's own words for one of its error codes
// (WSAGetLastError), for programs that tell a person what went wrong.
std::string AfxSocketErrorText(int error);

#ifdef _WIN32
#include <winsock2.h>
#include <ws2tcpip.h>

namespace ws {
using ::bind;
using ::closesocket;
using ::fd_set;
using ::gethostbyname;
using ::gethostname;
using ::getsockname;
using ::getsockopt;
using ::hostent;
using ::htonl;
using ::htons;
using ::in_addr;
using ::ioctlsocket;
using ::ntohl;
using ::ntohs;
using ::recvfrom;
using ::select;
using ::setsockopt;
using ::sockaddr;
using ::sockaddr_in;
using ::socket;
using ::timeval;
using ::u_long;
using ::u_short;
using ::WSACleanup;
using ::WSADATA;
using ::WSAGetLastError;
using ::WSAStartup;
// The system's sendto, refusing the blank address and port 0 with WSAEADDRNOTAVAIL as Windows
// does; Wine, which runs our Windows tests, hands 0.0.0.0 to its host, which delivers it locally.
int sendto(SOCKET s, const char* buffer, int length, int flags, const sockaddr* to, int toLength);
} // namespace ws
#else
#include <cstdint>

using SOCKET = UINT_PTR;
inline constexpr SOCKET INVALID_SOCKET = ~SOCKET(0);
inline constexpr int SOCKET_ERROR = -1;

inline constexpr int AF_INET = 2;
inline constexpr int SOCK_STREAM = 1;
inline constexpr int SOCK_DGRAM = 2;
inline constexpr int IPPROTO_TCP = 6;
inline constexpr int IPPROTO_UDP = 17;
inline constexpr int SOL_SOCKET = 0xffff;
inline constexpr int SO_REUSEADDR = 0x0004;
inline constexpr int SO_BROADCAST = 0x0020;
inline constexpr int SO_SNDBUF = 0x1001;
inline constexpr int SO_RCVBUF = 0x1002;
inline constexpr int SO_TYPE = 0x1008;
inline constexpr long FIONBIO = static_cast<long>(0x8004667EUL);
inline constexpr long FIONREAD = 0x4004667FL;
inline constexpr std::uint32_t INADDR_ANY = 0x00000000;
inline constexpr std::uint32_t INADDR_LOOPBACK = 0x7f000001;
inline constexpr std::uint32_t INADDR_BROADCAST = 0xffffffff;

inline constexpr int WSAEINTR = 10004;
inline constexpr int WSAEFAULT = 10014;
inline constexpr int WSAEINVAL = 10022;
inline constexpr int WSAEMFILE = 10024;
inline constexpr int WSAEWOULDBLOCK = 10035;
inline constexpr int WSAENOTSOCK = 10038;
inline constexpr int WSAEMSGSIZE = 10040;
inline constexpr int WSAENOPROTOOPT = 10042;
inline constexpr int WSAEPROTONOSUPPORT = 10043;
inline constexpr int WSAESOCKTNOSUPPORT = 10044;
inline constexpr int WSAEOPNOTSUPP = 10045;
inline constexpr int WSAEAFNOSUPPORT = 10047;
inline constexpr int WSAEADDRINUSE = 10048;
inline constexpr int WSAEADDRNOTAVAIL = 10049;
inline constexpr int WSAENETDOWN = 10050;
inline constexpr int WSAENETUNREACH = 10051;
inline constexpr int WSAECONNRESET = 10054;
inline constexpr int WSAENOBUFS = 10055;
inline constexpr int WSAEHOSTUNREACH = 10065;
inline constexpr int WSAEACCES = 10013;
inline constexpr int WSASYSNOTREADY = 10091;
inline constexpr int WSAVERNOTSUPPORTED = 10092;
inline constexpr int WSANOTINITIALISED = 10093;
inline constexpr int WSAHOST_NOT_FOUND = 11001;
inline constexpr int WSANO_DATA = 11004;

constexpr WORD MAKEWORD(unsigned low, unsigned high) {
    return static_cast<WORD>((low & 0xff) | ((high & 0xff) << 8));
}

namespace ws {

using u_char = unsigned char;
using u_short = std::uint16_t;
using u_int = unsigned int;
using u_long = std::uint32_t;

// Sockets one fd_set holds (the C library's FD_SETSIZE macro is of another set).
inline constexpr int kFdSetSize = 64;

struct in_addr {
    u_long s_addr; // network byte order
};

struct sockaddr {
    u_short sa_family;
    char sa_data[14];
};

struct sockaddr_in {
    short sin_family;
    u_short sin_port; // network byte order
    in_addr sin_addr;
    char sin_zero[8];
};

struct hostent {
    char* h_name;
    char** h_aliases;
    short h_addrtype;
    short h_length;
    char** h_addr_list;
};

struct fd_set {
    u_int fd_count;
    SOCKET fd_array[kFdSetSize];
};

struct timeval {
    long tv_sec;
    long tv_usec;
};

struct WSADATA {
    WORD wVersion;
    WORD wHighVersion;
    unsigned short iMaxSockets;
    unsigned short iMaxUdpDg;
    char* lpVendorInfo;
    char szDescription[257];
    char szSystemStatus[129];
};

// Starts the interface for the process. Until then every call below except the byte-order
// conversions fails with WSANOTINITIALISED. Counted: each WSACleanup undoes one WSAStartup.
int WSAStartup(WORD version, WSADATA* data);
int WSACleanup();
// The error of the calling thread's last failed call.
int WSAGetLastError();

SOCKET socket(int family, int type, int protocol);
int bind(SOCKET s, const sockaddr* name, int nameLength);
int getsockname(SOCKET s, sockaddr* name, int* nameLength);
int setsockopt(SOCKET s, int level, int name, const char* value, int valueLength);
int getsockopt(SOCKET s, int level, int name, char* value, int* valueLength);
int ioctlsocket(SOCKET s, long command, u_long* argument);
// The first argument is ignored. Returns the number of sockets ready, 0 on time-out, or
// SOCKET_ERROR; the sets are cut down to the ready sockets. A null timeout waits for ever.
int select(int ignored, fd_set* read, fd_set* write, fd_set* except, timeval* timeout);
// A datagram longer than length fills buffer with its first bytes, the rest is lost, and the
// call fails with WSAEMSGSIZE.
int recvfrom(SOCKET s, char* buffer, int length, int flags, sockaddr* from, int* fromLength);
int sendto(SOCKET s, const char* buffer, int length, int flags, const sockaddr* to, int toLength);
int closesocket(SOCKET s);
int gethostname(char* name, int nameLength);
// For the local host's own name, the list holds the host's IPv4 interface addresses, those of
// interfaces that are up and not loopback first. The entry belongs to the calling thread and
// stays valid until its next call.
hostent* gethostbyname(const char* name);

constexpr u_short htons(u_short v) {
    return static_cast<u_short>((v << 8) | (v >> 8));
}
constexpr u_short ntohs(u_short v) {
    return htons(v);
}
constexpr u_long htonl(u_long v) {
    return ((v & 0xffu) << 24) | ((v & 0xff00u) << 8) | ((v >> 8) & 0xff00u) | (v >> 24);
}
constexpr u_long ntohl(u_long v) {
    return htonl(v);
}

} // namespace ws
#endif
