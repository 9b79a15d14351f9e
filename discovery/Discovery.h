// The discovery probe: one broadcast request to the devices' port, then every reply until the
// reply port has been quiet for 300 ms.
#pragma once

#include "discovery/DeviceRecord.h"

#include <cstdint>
#include <vector>

inline constexpr int DISCOVERY_REQUEST_SIZE = 8;
inline constexpr int DISCOVERY_REPLY_SIZE = 24;
// The quiet period that ends a run.
inline constexpr long DISCOVERY_QUIET_MICROS = 300000;
// The longest a run may last, however often replies keep coming.
inline constexpr long DISCOVERY_LIMIT_MICROS = 3000000;

// Runs one probe on the calling thread and returns the replies as records, newest first, or
// null when none was accepted. The caller owns the list (ReleaseDeviceList).
DeviceRecord* DiscoverDevices();

// The record of one reply (24 bytes) from sourceAddress (network order); next is its m_next.
DeviceRecord* MakeDeviceRecord(const unsigned char* reply, std::uint32_t sourceAddress,
                               DeviceRecord* next);

// The first address of the local host's entry (network order), which the probe names as its
// requester; false when the host name cannot be read or resolved to an IPv4 address.
bool LocalHostAddress(std::uint32_t& address);

// Where one probe starts from: the reply socket is bound to address, which the request names as
// its requester. A pinned probe also binds its broadcast socket there, so that the broadcast
// leaves through that address's interface whatever the routing table prefers.
struct ProbeOrigin {
    std::uint32_t address; // network order
    bool pinned;
};

// What one probe found, newest first (the caller owns the list), and the first step that
// failed with the socket interface's error code, or null and 0 when every step succeeded.
struct ProbeOutcome {
    DeviceRecord* devices = nullptr;
    const char* failedStep = nullptr;
    int error = 0;
};

// Runs one probe from each origin at the same time: every request goes out first, then the
// replies are collected until no reply socket has had a datagram for 300 ms, 3 s at most in
// all. The outcomes come in the order of the origins.
std::vector<ProbeOutcome> RunProbes(const std::vector<ProbeOrigin>& origins);
