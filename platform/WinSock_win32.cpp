/*
 * Checks a datagram's destination before the system's sendto gets it.
 */
#include "platform/WinSock.h"

#include <cstring>

namespace ws {

int sendto(SOCKET s, const char* buffer, int length, int flags, const sockaddr* to, int toLength) {
    // A null or short address goes on unchecked.
    if (to != nullptr && toLength >= static_cast<int>(sizeof(sockaddr_in))) {
        sockaddr_in a;
        std::memcpy(&a, to, sizeof a);
        // Zero is the same in either byte order, so nothing is converted.
        if (a.sin_family == AF_INET && (a.sin_addr.s_addr == 0 || a.sin_port == 0)) {
            ::WSASetLastError(WSAEADDRNOTAVAIL);
            return SOCKET_ERROR;
        }
    }
    return ::sendto(s, buffer, length, flags, to, toLength);
}

} // namespace ws
