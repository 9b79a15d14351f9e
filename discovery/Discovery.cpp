#include "discovery/Discovery.h"

#include "platform/WinSock.h"
#include "transport/Protocol.h"
#include "transport/TerminalDatagram.h"

#include <chrono>
#include <cstring>

namespace {

std::uint32_t Little32(const unsigned char* p) {
    return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
           static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

// The first address of the local host's entry, network order; false when there is none.
bool LocalAddress(std::uint32_t& address) {
    char name[120] = {};
    if (ws::gethostname(name, sizeof name) != 0) {
        return false;
    }
    const ws::hostent* host = ws::gethostbyname(name);
    if (host == nullptr || host->h_addrtype != AF_INET || host->h_length != 4 ||
        host->h_addr_list == nullptr || host->h_addr_list[0] == nullptr) {
        return false;
    }
    std::memcpy(&address, host->h_addr_list[0], 4);
    return true;
}

} // namespace

DeviceRecord* MakeDeviceRecord(const unsigned char* reply, std::uint32_t sourceAddress,
                               DeviceRecord* next) {
    auto* record = new DeviceRecord{};
    record->m_address = sourceAddress;
    record->m_role = static_cast<std::int32_t>(Little32(reply + 16));
    record->m_modelCode = static_cast<std::int32_t>(Little32(reply + 20));
    char name[9] = {};
    std::memcpy(name, reply + 8, 8);
    record->m_name = name;
    record->m_versionText.Format(_T("ver: %.3lf"), Little32(reply + 4) / 1000.0);
    record->m_next = next;
    return record;
}

DeviceRecord* DiscoverDevices() {
    std::uint32_t local = 0;
    // Without an address of its own the probe can neither bind nor name a requester.
    if (!LocalAddress(local)) {
        return nullptr;
    }

    SOCKET replies = ws::socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
    ws::u_long nonBlocking = 1;
    ws::ioctlsocket(replies, FIONBIO, &nonBlocking);
    ws::sockaddr_in bound{};
    bound.sin_family = AF_INET;
    bound.sin_port = ws::htons(DISCOVERY_REPLY_PORT);
    bound.sin_addr.s_addr = local;
    ws::bind(replies, reinterpret_cast<const ws::sockaddr*>(&bound), sizeof bound);

    unsigned char request[DISCOVERY_REQUEST_SIZE];
    WriteFrameMagic(request);
    std::memcpy(request + 4, &local, 4);

    SOCKET broadcast = ws::socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
    const int allow = 1;
    ws::setsockopt(broadcast, SOL_SOCKET, SO_BROADCAST, reinterpret_cast<const char*>(&allow),
                   sizeof allow);
    ws::sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = ws::htons(DEVICE_PORT);
    to.sin_addr.s_addr = ws::htonl(INADDR_BROADCAST);
    ws::sendto(broadcast, reinterpret_cast<const char*>(request), sizeof request, 0,
               reinterpret_cast<const ws::sockaddr*>(&to), sizeof to);

    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + std::chrono::microseconds(DISCOVERY_LIMIT_MICROS);
    DeviceRecord* head = nullptr;
    for (;;) {
        // Each datagram restarts the quiet period, but a run never outlasts its limit.
        const auto left =
            std::chrono::duration_cast<std::chrono::microseconds>(deadline - Clock::now()).count();
        if (left <= 0) {
            break;
        }
        const long wait =
            left < DISCOVERY_QUIET_MICROS ? static_cast<long>(left) : DISCOVERY_QUIET_MICROS;
        ws::fd_set readable{};
        readable.fd_count = 1;
        readable.fd_array[0] = replies;
        ws::timeval timeout{0, wait};
        if (ws::select(1, &readable, nullptr, nullptr, &timeout) <= 0) {
            break;
        }
        unsigned char reply[DISCOVERY_REPLY_SIZE] = {};
        ws::sockaddr_in from{};
        int fromLength = sizeof from;
        const int received = ws::recvfrom(replies, reinterpret_cast<char*>(reply), sizeof reply, 0,
                                          reinterpret_cast<ws::sockaddr*>(&from), &fromLength);
        // A longer datagram fills the reply area and reports so; a shorter one is no reply.
        const bool whole = received == DISCOVERY_REPLY_SIZE ||
                           (received == SOCKET_ERROR && ws::WSAGetLastError() == WSAEMSGSIZE);
        if (!whole || !HasFrameMagic(reply, DISCOVERY_REPLY_SIZE)) {
            continue;
        }
        try {
            head = MakeDeviceRecord(reply, from.sin_addr.s_addr, head);
        } catch (...) {
            ws::closesocket(replies);
            ws::closesocket(broadcast);
            ReleaseDeviceList(head);
            throw;
        }
    }
    ws::closesocket(replies);
    ws::closesocket(broadcast);
    return head;
}
