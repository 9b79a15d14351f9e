// Loopback UDP helpers for tests: everything here talks only to 127.0.0.1.
#pragma once

#include "platform/WinSock.h"
#include "transport/DatagramLink.h"

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace test {

using Bytes = std::vector<BYTE>;
using std::chrono::milliseconds;

inline constexpr std::uint32_t LOOPBACK = 0x7f000001; // 127.0.0.1, host order

Bytes ToBytes(const std::string& text);
// A terminal datagram: header with id and replyPort, then payload.
Bytes Frame(std::uint32_t id, int replyPort, const Bytes& payload);

struct Datagram {
    Bytes bytes;
    std::uint32_t fromAddress = 0; // host order
    int fromPort = 0;
    int error = 0; // WSA error of the read, 0 when it succeeded
};

// A UDP socket bound to 127.0.0.1 and a port of the system's choosing.
class UdpPeer {
public:
    UdpPeer();
    ~UdpPeer();
    UdpPeer(const UdpPeer&) = delete;
    UdpPeer& operator=(const UdpPeer&) = delete;

    int Port() const { return m_port; }
    SOCKET Socket() const { return m_socket; }
    void SendTo(int port, const Bytes& bytes, std::uint32_t address = LOOPBACK) const;
    // The next datagram within timeout, read into a buffer of bufferSize bytes.
    std::optional<Datagram> Receive(milliseconds timeout, int bufferSize = 65536) const;

private:
    SOCKET m_socket;
    int m_port = 0;
};

// A UDP port that was free a moment ago.
int FreeUdpPort();

// The next message the link queues within timeout, or null.
ReceivedMessage* WaitForMessage(CDatagramLink& link, milliseconds timeout);

// Once the link has taken up a rebind it was asked for, sends probe datagrams to port until the
// link queues one (bounded by timeout); true when it did. Every probe sent is taken off the
// queue, so the queue is empty afterwards.
bool WaitUntilReceiving(CDatagramLink& link, const UdpPeer& peer, int port,
                        milliseconds timeout = milliseconds(3000));

// Gives the link a port the way the dialog does: m_port first, then m_rebind.
void MovePort(CDatagramLink& link, int port);

// The payload of a message as bytes; the message is freed.
Bytes Consume(ReceivedMessage* message);

} // namespace test
