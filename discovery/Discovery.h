// The discovery probe: one broadcast request to the devices' port, then every reply until the
// reply port has been quiet for 300 ms.
#pragma once

#include "discovery/DeviceRecord.h"

#include <cstdint>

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
