/*
 * Gives tests plain UDP sockets to talk to a CDatagramLink, and ways to wait for what the link
 * queues. Addresses and ports are in host order here and change to network order at the socket
 * calls. A message taken from the link belongs to the taker: Consume and WaitUntilReceiving delete
 * it, while WaitForMessage hands it to its caller. WaitUntilReceiving is the step that waits for a
 * port set by MovePort to come into use.
 */
#include "tests/support/Loopback.h"

#include "transport/ReceivedMessage.h"
#include "transport/TerminalDatagram.h"

#include <algorithm>

#include <thread>

namespace test {

Bytes ToBytes(const std::string& text) {
    return Bytes(text.begin(), text.end());
}

Bytes Frame(std::uint32_t id, int replyPort, const Bytes& payload) {
    Bytes frame(TERMINAL_HEADER_SIZE);
    WriteTerminalHeader(frame.data(), id, replyPort);
    frame.insert(frame.end(), payload.begin(), payload.end());
    return frame;
}

UdpPeer::UdpPeer() : m_socket(ws::socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP)) {
    ws::sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_addr.s_addr = ws::htonl(LOOPBACK);
    ws::bind(m_socket, reinterpret_cast<const ws::sockaddr*>(&local), sizeof local);
    int length = sizeof local;
    // The bind left the port at 0, which lets the system choose; this reads back the one it took.
    ws::getsockname(m_socket, reinterpret_cast<ws::sockaddr*>(&local), &length);
    m_port = ws::ntohs(local.sin_port);
}

UdpPeer::~UdpPeer() {
    ws::closesocket(m_socket);
}

void UdpPeer::SendTo(int port, const Bytes& bytes, std::uint32_t address) const {
    ws::sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = ws::htons(static_cast<ws::u_short>(port));
    to.sin_addr.s_addr = ws::htonl(address);
    ws::sendto(m_socket, reinterpret_cast<const char*>(bytes.data()),
               static_cast<int>(bytes.size()), 0, reinterpret_cast<const ws::sockaddr*>(&to),
               sizeof to);
}

std::optional<Datagram> UdpPeer::Receive(milliseconds timeout, int bufferSize) const {
    ws::fd_set readable{};
    readable.fd_count = 1;
    readable.fd_array[0] = m_socket;
    // select wants seconds and microseconds apart: 2500 ms is 2500000 microseconds, so 2 and
    // 500000.
    const long micros = static_cast<long>(timeout.count() * 1000);
    ws::timeval wait{micros / 1000000, micros % 1000000};
    if (ws::select(1, &readable, nullptr, nullptr, &wait) <= 0) {
        return std::nullopt;
    }
    Datagram d;
    d.bytes.resize(static_cast<size_t>(bufferSize));
    ws::sockaddr_in from{};
    int fromLength = sizeof from;
    const int n = ws::recvfrom(m_socket, reinterpret_cast<char*>(d.bytes.data()), bufferSize, 0,
                               reinterpret_cast<ws::sockaddr*>(&from), &fromLength);
    // A failed read still returns a Datagram: error is set and bytes keeps its full bufferSize
    // length, so look at error first.
    if (n == SOCKET_ERROR) {
        d.error = ws::WSAGetLastError();
    } else {
        d.bytes.resize(static_cast<size_t>(n));
    }
    d.fromAddress = ws::ntohl(from.sin_addr.s_addr);
    d.fromPort = ws::ntohs(from.sin_port);
    return d;
}

int FreeUdpPort() {
    // The probe's socket closes on return, which frees the port for the caller to bind.
    UdpPeer probe;
    return probe.Port();
}

ReceivedMessage* WaitForMessage(CDatagramLink& link, milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        // The queue is looked at before the clock, so a timeout of 0 still takes a message that is
        // already there.
        if (ReceivedMessage* m = link.TakeMessage()) {
            return m;
        }
        if (std::chrono::steady_clock::now() >= deadline) {
            return nullptr;
        }
        std::this_thread::sleep_for(milliseconds(2));
    }
}

bool WaitUntilReceiving(CDatagramLink& link, const UdpPeer& peer, int port, milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    // A rebind asked for and not yet taken up leaves the old socket open, on the same port when a
    // new window binds its default one: the thread lowers the flag as it closes it.
    while (link.m_rebind) {
        if (std::chrono::steady_clock::now() >= deadline) {
            return false;
        }
        std::this_thread::sleep_for(milliseconds(2));
    }
    // Messages queued earlier could be mistaken for probes, whose ids count from 1.
    while (ReceivedMessage* m = link.TakeMessage()) {
        delete m;
    }
    std::uint32_t sent = 0;
    while (std::chrono::steady_clock::now() < deadline) {
        // If probes 1 and 2 are lost and 3 comes within 30 ms, id 3 equals sent and the wait is
        // over. If 3 comes only after 4 was sent, it is deleted and the loop waits for 4, so that
        // no probe is left for the test.
        peer.SendTo(port, Frame(++sent, 0, ToBytes("probe")));
        ReceivedMessage* m = WaitForMessage(link, milliseconds(30));
        // Probes sent before the bind were lost; the later ones all come, in order: each is
        // taken, up to the last one sent.
        while (m != nullptr) {
            const std::uint32_t id = TerminalId(m->m_header);
            delete m;
            if (id == sent) {
                return true;
            }
            const auto left = std::chrono::duration_cast<milliseconds>(
                deadline - std::chrono::steady_clock::now());
            m = WaitForMessage(link, std::max(left, milliseconds(0)));
        }
    }
    return false;
}

void MovePort(CDatagramLink& link, int port) {
    // The port is stored before the flag that asks for the rebind, so the flag does not go up
    // while the old port is still in place.
    link.m_port = port;
    link.m_rebind = true;
}

Bytes Consume(ReceivedMessage* message) {
    // The payload is copied out before the delete; the caller's pointer is dead afterwards.
    Bytes bytes(message->m_data, message->m_data + message->m_length);
    delete message;
    return bytes;
}

} // namespace test
