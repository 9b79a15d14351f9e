/*
 * Keeps a private copy of a payload: the constructor allocates length + 1 bytes for the closing
 * zero, the destructor frees them.
 */
#include "transport/ReceivedMessage.h"

#include <cstring>

ReceivedMessage::ReceivedMessage(const BYTE* payload, int length)
    : m_length(0), m_data(new BYTE[static_cast<size_t>(length) + 1]), m_next(nullptr) {
    std::memcpy(m_data, payload, static_cast<size_t>(length));
    m_data[length] = 0;
    m_length = length;
}

ReceivedMessage::~ReceivedMessage() {
    delete[] m_data;
}
