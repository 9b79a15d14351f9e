// One accepted terminal datagram's payload, queued by the receive thread.
#pragma once

#include "platform/Types.h"

struct ReceivedMessage {
    // Copies length payload bytes and adds one zero byte behind them.
    ReceivedMessage(const BYTE* payload, int length);
    ~ReceivedMessage();
    ReceivedMessage(const ReceivedMessage&) = delete;
    ReceivedMessage& operator=(const ReceivedMessage&) = delete;

    int m_length;            // payload bytes, 1 to 2036
    BYTE* m_data;            // m_length bytes and a zero byte
    ReceivedMessage* m_next; // the next newer queued message
};
