// The terminal datagram: a 12-byte header (magic, identifier, reply port, reserved) followed
// by the payload. Magic and identifier are little-endian, the reply port big-endian.
#pragma once

#include "platform/Types.h"

#include <cstdint>

inline constexpr int TERMINAL_HEADER_SIZE = 12;
inline constexpr int MAX_TERMINAL_DATAGRAM = 2048;
inline constexpr int MAX_TERMINAL_PAYLOAD = MAX_TERMINAL_DATAGRAM - TERMINAL_HEADER_SIZE;

// Writes FRAME_MAGIC into bytes[0..3], as every message kind begins.
void WriteFrameMagic(BYTE* bytes);

// Writes the header into frame[0..11]: the magic, id, and the low 16 bits of replyPort.
void WriteTerminalHeader(BYTE* frame, std::uint32_t id, int replyPort);

// True when the first length bytes begin with the magic and carry at least one payload byte.
bool IsTerminalDatagram(const BYTE* datagram, int length);

// True when the first four bytes are the magic (the check every message kind shares).
bool HasFrameMagic(const BYTE* datagram, int length);

// The fields of a header, for peers that answer a terminal.
std::uint32_t TerminalId(const BYTE* datagram);
int TerminalReplyPort(const BYTE* datagram);
