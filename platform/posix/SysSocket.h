// The POSIX socket calls behind the socket interface. Arguments and errors are in the
// interface's terms (its constants and WSA error codes); this is the one place that talks to
// the operating system's sockets.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace sys {

// A call's result: value when error is 0, else a WSA error code.
struct Result {
    long value = 0;
    int error = 0;
};

Result Socket(int family, int type, int protocol);
Result Close(int fd);
Result Bind(int fd, std::uint32_t addressNet, std::uint16_t portNet);
Result LocalName(int fd, std::uint32_t& addressNet, std::uint16_t& portNet);
Result SetOption(int fd, int level, int name, const void* value, int length);
Result GetOption(int fd, int level, int name, void* value, int& length);
Result SetNonBlocking(int fd, bool on);
Result BytesReadable(int fd);

struct WaitEntry {
    int fd;
    bool read, write, except;
    // Set by Wait.
    bool readReady, writeReady, exceptReady, invalid;
};
// Waits until an entry is ready or timeoutMicros pass (negative: no limit); value is the
// number of entries with something ready.
Result Wait(WaitEntry* entries, std::size_t count, long long timeoutMicros);
// The most entries one Wait takes.
inline constexpr std::size_t kMaxWaitEntries = 192;

// value is the datagram's full length, which may exceed length (then only length bytes were
// stored).
Result ReceiveFrom(int fd, char* buffer, int length, bool peek, std::uint32_t& fromAddressNet,
                   std::uint16_t& fromPortNet);
Result SendTo(int fd, const char* buffer, int length, std::uint32_t toAddressNet,
              std::uint16_t toPortNet);

Result HostName(std::string& name);
// The system's own words for a WSA error code.
std::string ErrorText(int wsaError);
// IPv4 addresses of the interfaces that are up, non-loopback ones first, in network order.
std::vector<std::uint32_t> InterfaceAddresses();
struct Interface {
    std::string name;
    std::uint32_t addressNet;
    std::uint32_t netmaskNet;
    bool loopback;
};
// Every IPv4 address of the interfaces that are up, in the system's order.
std::vector<Interface> Interfaces();
// IPv4 addresses that name resolves to, in network order; empty when it does not resolve.
std::vector<std::uint32_t> Resolve(const std::string& name);

} // namespace sys
