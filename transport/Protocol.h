// Values shared by every message of the Zarvo protocol.
#pragma once

#include <cstdint>

// The first four bytes of every datagram, little-endian: D0 CA AD AB.
inline constexpr std::uint32_t FRAME_MAGIC = 0xABADCAD0;

// Devices take discovery requests and terminal datagrams here.
inline constexpr int DEVICE_PORT = 3860;
// The probe listens for discovery replies here.
inline constexpr int DISCOVERY_REPLY_PORT = 3861;
// The terminal's first local receive port.
inline constexpr int DEFAULT_LOCAL_PORT = 3863;
