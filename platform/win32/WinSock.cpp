/*
 * Puts a check of the destination in front of the system's sendto and turns socket error codes
 * into text. The text comes from the system if it has one, then from the table here, and failing
 * both is the bare number; whichever it is, the same trimming follows.
 */
#include "platform/WinSock.h"

#include <cstring>
#include <string>
#include <windows.h>

namespace ws {

int sendto(SOCKET s, const char* buffer, int length, int flags, const sockaddr* to, int toLength) {
    if (to != nullptr && toLength >= static_cast<int>(sizeof(sockaddr_in))) {
        sockaddr_in a;
        // Copied out, so the caller's bytes needn't be aligned for a sockaddr_in.
        std::memcpy(&a, to, sizeof a);
        if (a.sin_family == AF_INET && (a.sin_addr.s_addr == 0 || a.sin_port == 0)) {
            ::WSASetLastError(WSAEADDRNOTAVAIL);
            return SOCKET_ERROR;
        }
    }
    return ::sendto(s, buffer, length, flags, to, toLength);
}

} // namespace ws

namespace {
// The system's words for the errors a terminal meets, for systems without them (Wine).
struct ErrorWords {
    int error;
    const char* words;
};
constexpr ErrorWords kWords[] = {
    {WSAEACCES, "An attempt was made to access a socket in a way forbidden by its access "
                "permissions"},
    {WSAEADDRINUSE, "Only one usage of each socket address (protocol/network address/port) is "
                    "normally permitted"},
    {WSAEADDRNOTAVAIL, "The requested address is not valid in its context"},
    {WSAENETUNREACH, "A socket operation was attempted to an unreachable network"},
    {WSAEHOSTUNREACH, "A socket operation was attempted to an unreachable host"},
    {WSAENOBUFS, "An operation on a socket could not be performed because the system lacked "
                 "sufficient buffer space or because a queue was full"},
};
} // namespace

std::string AfxSocketErrorText(int error) {
    char* text = nullptr;
    // With FORMAT_MESSAGE_ALLOCATE_BUFFER the buffer argument is really the address of a pointer,
    // hence the cast. On failure text stays null, which LocalFree accepts.
    const DWORD length = FormatMessageA(
        FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, static_cast<DWORD>(error), 0, reinterpret_cast<char*>(&text), 0, nullptr);
    std::string words = length > 0 && text != nullptr ? std::string(text, length) : "";
    LocalFree(text);
    for (const ErrorWords& row : kWords) {
        // Testing for empty words lets the system's text win over the table.
        if (words.empty() && row.error == error) {
            words = row.words;
        }
    }
    if (words.empty()) {
        // An unknown code 12345 becomes "error 12345".
        words = "error " + std::to_string(error);
    }
    // The system's texts end with a full stop and a line break.
    while (!words.empty() && (words.back() == '\n' || words.back() == '\r' || words.back() == ' ' ||
                              words.back() == '.')) {
        words.pop_back();
    }
    return words;
}
