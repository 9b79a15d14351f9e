/*
 * Finds devices by broadcasting a small request over UDP and turning the framed replies into a
 * linked list of records. Each origin gets a reply socket and a broadcast socket; all of them are
 * opened first, then one loop waits on the reply sockets until they fall quiet or the time limit
 * passes. A failed step is noted but stops nothing, so an outcome can hold both an error and
 * devices. The sockets are closed before returning, while the lists pass to the caller. Winsock
 * must already be started, as nothing here does it.
 */
#include "discovery/Discovery.h"

#include "platform/WinSock.h"
#include "transport/Protocol.h"
#include "transport/TerminalDatagram.h"

#include <chrono>
#include <cstring>

namespace {

// Builds the value byte by byte, so the host's byte order and the pointer's alignment don't
// matter: 24 04 00 00 (hex) gives 0x424, which is 1060.
std::uint32_t Little32(const unsigned char* p) {
    return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
           static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

// One origin's two sockets, and the first of its steps that failed.
struct Probe {
    SOCKET replies = INVALID_SOCKET;
    SOCKET broadcast = INVALID_SOCKET;
    ProbeOutcome outcome;

    // Notes the first failure; the probe goes on regardless, as the window's does.
    void Check(bool succeeded, const char* step) {
        // Later steps often fail only because an earlier one did, so the first failure is the one
        // kept. The error code is fetched at once, before another socket call can replace it.
        if (!succeeded && outcome.failedStep == nullptr) {
            outcome.failedStep = step;
            outcome.error = ws::WSAGetLastError();
        }
    }
};

ws::sockaddr_in SocketAddress(std::uint32_t address, int port) {
    ws::sockaddr_in a{};
    a.sin_family = AF_INET;
    // The port arrives in host order and is converted here; the address must already be in network
    // order and is stored as it is.
    a.sin_port = ws::htons(static_cast<ws::u_short>(port));
    a.sin_addr.s_addr = address;
    return a;
}

void OpenReplySocket(const ProbeOrigin& origin, Probe& probe) {
    probe.replies = ws::socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
    probe.Check(probe.replies != INVALID_SOCKET, "open the reply socket");
    // A readable socket can still have nothing to read by the time recvfrom runs; a blocking read
    // would then hold the loop past its deadline.
    ws::u_long nonBlocking = 1;
    probe.Check(ws::ioctlsocket(probe.replies, FIONBIO, &nonBlocking) == 0,
                "make the reply socket non-blocking");
    // The reply port is the same for all probes, so origins need different addresses for their
    // binds to succeed together.
    const ws::sockaddr_in bound = SocketAddress(origin.address, DISCOVERY_REPLY_PORT);
    probe.Check(
        ws::bind(probe.replies, reinterpret_cast<const ws::sockaddr*>(&bound), sizeof bound) == 0,
        "listen for replies");
}

void SendRequest(const ProbeOrigin& origin, Probe& probe) {
    unsigned char request[DISCOVERY_REQUEST_SIZE];
    WriteFrameMagic(request);
    std::memcpy(request + 4, &origin.address, 4);

    probe.broadcast = ws::socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
    probe.Check(probe.broadcast != INVALID_SOCKET, "open the broadcast socket");
    const int allow = 1;
    probe.Check(ws::setsockopt(probe.broadcast, SOL_SOCKET, SO_BROADCAST,
                               reinterpret_cast<const char*>(&allow), sizeof allow) == 0,
                "allow broadcasts");
    if (origin.pinned) {
        // A limited broadcast from a bound socket leaves through the interface of its address.
        const ws::sockaddr_in from = SocketAddress(origin.address, 0);
        probe.Check(ws::bind(probe.broadcast, reinterpret_cast<const ws::sockaddr*>(&from),
                             sizeof from) == 0,
                    "bind the broadcast socket");
    }
    const ws::sockaddr_in to = SocketAddress(ws::htonl(INADDR_BROADCAST), DEVICE_PORT);
    probe.Check(ws::sendto(probe.broadcast, reinterpret_cast<const char*>(request), sizeof request,
                           0, reinterpret_cast<const ws::sockaddr*>(&to),
                           sizeof to) == sizeof request,
                "send the request");
}

// Reads one datagram of a readable reply socket into the probe's list.
void TakeReply(Probe& probe) {
    unsigned char reply[DISCOVERY_REPLY_SIZE] = {};
    ws::sockaddr_in from{};
    int fromLength = sizeof from;
    const int received = ws::recvfrom(probe.replies, reinterpret_cast<char*>(reply), sizeof reply,
                                      0, reinterpret_cast<ws::sockaddr*>(&from), &fromLength);
    // A longer datagram fills the reply area and reports so; a shorter one is no reply.
    const bool whole = received == DISCOVERY_REPLY_SIZE ||
                       (received == SOCKET_ERROR && ws::WSAGetLastError() == WSAEMSGSIZE);
    if (whole && HasFrameMagic(reply, DISCOVERY_REPLY_SIZE)) {
        // The new record goes in front of the list, which gives the newest-first order. Repeated
        // replies are not merged: a device that answers twice has two records.
        probe.outcome.devices =
            MakeDeviceRecord(reply, from.sin_addr.s_addr, probe.outcome.devices);
    }
}

void Close(std::vector<Probe>& probes) {
    for (Probe& probe : probes) {
        // A socket that could not be opened is still INVALID_SOCKET here; closesocket merely
        // returns an error for it, which is ignored.
        ws::closesocket(probe.replies);
        ws::closesocket(probe.broadcast);
    }
}

} // namespace

bool LocalHostAddress(std::uint32_t& address) {
    char name[120] = {};
    if (ws::gethostname(name, sizeof name) != 0) {
        return false;
    }
    const ws::hostent* host = ws::gethostbyname(name);
    if (host == nullptr || host->h_addrtype != AF_INET || host->h_length != 4 ||
        host->h_addr_list == nullptr || host->h_addr_list[0] == nullptr) {
        return false;
    }
    // The host entry belongs to Winsock and may be overwritten by a later lookup, so the address
    // is copied out.
    std::memcpy(&address, host->h_addr_list[0], 4);
    return true;
}

// Reads fixed offsets up to byte 23 without a length check, so reply must hold all 24 bytes. The
// new record links to next, and whoever owns the result owns the whole chain.
DeviceRecord* MakeDeviceRecord(const unsigned char* reply, std::uint32_t sourceAddress,
                               DeviceRecord* next) {
    auto* record = new DeviceRecord{};
    record->m_address = sourceAddress;
    record->m_role = static_cast<std::int32_t>(Little32(reply + 16));
    record->m_modelCode = static_cast<std::int32_t>(Little32(reply + 20));
    // The name field may use all 8 bytes with no terminator; the ninth byte stays zero and ends
    // the string.
    char name[9] = {};
    std::memcpy(name, reply + 8, 8);
    record->m_name = name;
    // The version is sent in thousandths: 1060 becomes "ver: 1.060".
    record->m_versionText.Format(_T("ver: %.3lf"), Little32(reply + 4) / 1000.0);
    record->m_next = next;
    return record;
}

std::vector<ProbeOutcome> RunProbes(const std::vector<ProbeOrigin>& origins) {
    std::vector<Probe> probes(origins.size());
    // Every reply socket is bound before any request goes out.
    for (size_t i = 0; i < origins.size(); ++i) {
        OpenReplySocket(origins[i], probes[i]);
    }
    for (size_t i = 0; i < origins.size(); ++i) {
        SendRequest(origins[i], probes[i]);
    }

    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + std::chrono::microseconds(DISCOVERY_LIMIT_MICROS);
    try {
        for (;;) {
            // Each datagram restarts the quiet period, but a run never outlasts its limit.
            const auto left =
                std::chrono::duration_cast<std::chrono::microseconds>(deadline - Clock::now())
                    .count();
            if (left <= 0) {
                break;
            }
            // With 120,000 microseconds left the wait is 120 ms, not 300. It stays below one
            // second, so the timeout's seconds field can be 0.
            const long wait =
                left < DISCOVERY_QUIET_MICROS ? static_cast<long>(left) : DISCOVERY_QUIET_MICROS;
            // select overwrites the set with the sockets that are ready, so it is rebuilt each
            // round. The capacity check keeps the filling within fd_array.
            ws::fd_set readable{};
            constexpr size_t kRoom = sizeof readable.fd_array / sizeof readable.fd_array[0];
            for (const Probe& probe : probes) {
                if (readable.fd_count < kRoom) {
                    readable.fd_array[readable.fd_count++] = probe.replies;
                }
            }
            ws::timeval timeout{0, wait};
            // Zero means the quiet period passed and a negative result means select failed; either
            // ends the run with the replies gathered so far.
            if (ws::select(0, &readable, nullptr, nullptr, &timeout) <= 0) {
                break;
            }
            for (Probe& probe : probes) {
                // Takes one datagram per ready socket; if more are queued, the next select returns
                // immediately.
                for (unsigned i = 0; i < readable.fd_count; ++i) {
                    if (readable.fd_array[i] == probe.replies) {
                        TakeReply(probe);
                    }
                }
            }
        }
    } catch (...) {
        // Building a record allocates and may throw. The caller then gets no outcomes, so the
        // sockets and lists are released here before rethrowing.
        Close(probes);
        for (Probe& probe : probes) {
            ReleaseDeviceList(probe.outcome.devices);
        }
        throw;
    }
    Close(probes);
    std::vector<ProbeOutcome> outcomes;
    for (const Probe& probe : probes) {
        // Copies only the list's head pointer; Probe frees nothing when destroyed, so the records
        // live on with the caller as owner.
        outcomes.push_back(probe.outcome);
    }
    return outcomes;
}

DeviceRecord* DiscoverDevices() {
    std::uint32_t local = 0;
    // Without an address of its own the probe can neither bind nor name a requester.
    if (!LocalHostAddress(local)) {
        return nullptr;
    }
    // The window reports nothing: whatever failed, the run yields what arrived.
    return RunProbes({{local, false}}).front().devices;
}
