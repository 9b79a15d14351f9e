// One accepted terminal datagram's payload, queued by the receive thread, with when it came,
// from where, and its header (for the log's store).
#pragma once

#include "platform/Types.h"
#include "transport/TerminalDatagram.h"

#include <cstdint>

struct ReceivedMessage {
    // Copies length payload bytes and adds one zero byte behind them.
    ReceivedMessage(const BYTE* payload, int length);
    ~ReceivedMessage();
    ReceivedMessage(const ReceivedMessage&) = delete;
    ReceivedMessage& operator=(const ReceivedMessage&) = delete;

    int m_length;            // payload bytes, 1 to 2036
    BYTE* m_data;            // m_length bytes and a zero byte
    ReceivedMessage* m_next; // the next newer queued message

    std::int64_t m_time = 0;           // arrival, wall clock, microseconds since 1970
    std::uint32_t m_senderAddress = 0; // IPv4, host order
    std::uint16_t m_senderPort = 0;
    std::uint16_t m_localPort = 0;            // the port it came to
    BYTE m_header[TERMINAL_HEADER_SIZE] = {}; // as it came: magic, id, reply port, reserved
};
