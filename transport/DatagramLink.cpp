#include "transport/DatagramLink.h"

#include <chrono>
#include <cstring>
#include <new>

namespace {

constexpr DWORD IDLE_POLL_MS = 10;
constexpr long RECEIVE_WAIT_MICROS = 100000;
constexpr DWORD STOP_POLL_MS = 10;

SOCKET OpenReceiveSocket(int port) {
    SOCKET s = ws::socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
    ws::u_long nonBlocking = 1;
    ws::ioctlsocket(s, FIONBIO, &nonBlocking);
    ws::sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_port = ws::htons(static_cast<ws::u_short>(port & 0xffff));
    local.sin_addr.s_addr = ws::htonl(INADDR_ANY);
    ws::bind(s, reinterpret_cast<const ws::sockaddr*>(&local), sizeof local);
    return s;
}

} // namespace

CDatagramLink::CDatagramLink()
    : m_port(0), m_stop(false), m_rebind(false), m_head(nullptr), m_tail(nullptr),
      m_thread(nullptr), m_sendSocket(INVALID_SOCKET), m_sendFrame{} {
    m_thread = AfxBeginThread(ReceiveThreadProc, this, THREAD_PRIORITY_NORMAL, 0, 0, nullptr);
}

CDatagramLink::~CDatagramLink() {
    m_stop = true;
    // Without a receive thread nobody would acknowledge the stop.
    if (m_thread != nullptr) {
        do {
            Sleep(STOP_POLL_MS);
        } while (m_stop);
    }
    if (m_sendSocket != INVALID_SOCKET) {
        ws::closesocket(m_sendSocket);
    }
    while (ReceivedMessage* message = TakeMessage()) {
        delete message;
    }
}

UINT ReceiveThreadProc(LPVOID parameter) {
    static_cast<CDatagramLink*>(parameter)->ReceiveLoop();
    return 0;
}

void CDatagramLink::ReceiveLoop() {
    // No socket call before a port is set: the interface may not be started yet.
    while (!m_stop && m_port == 0) {
        Sleep(IDLE_POLL_MS);
    }
    while (!m_stop) {
        m_rebind = false;
        // Each message carries the port it came to: a Set may come before it is shown.
        const int port = m_port;
        SOCKET s = OpenReceiveSocket(port);
        while (!m_stop && !m_rebind) {
            ws::fd_set readable{};
            readable.fd_count = 1;
            readable.fd_array[0] = s;
            ws::timeval wait{0, RECEIVE_WAIT_MICROS};
            const int ready = ws::select(1, &readable, nullptr, nullptr, &wait);
            if (ready > 0) {
                BYTE buffer[MAX_TERMINAL_DATAGRAM];
                ws::sockaddr_in from{};
                int fromLength = sizeof from;
                const int received =
                    ws::recvfrom(s, reinterpret_cast<char*>(buffer), sizeof buffer, 0,
                                 reinterpret_cast<ws::sockaddr*>(&from), &fromLength);
                // The arrival time, as near to the datagram's coming as this thread can take it.
                const auto arrived = std::chrono::duration_cast<std::chrono::microseconds>(
                                         std::chrono::system_clock::now().time_since_epoch())
                                         .count();
                if (IsTerminalDatagram(buffer, received)) {
                    // Out of memory drops this datagram; the thread keeps receiving.
                    try {
                        auto* message = new ReceivedMessage(buffer + TERMINAL_HEADER_SIZE,
                                                            received - TERMINAL_HEADER_SIZE);
                        message->m_time = arrived;
                        message->m_senderAddress = ws::ntohl(from.sin_addr.s_addr);
                        message->m_senderPort = ws::ntohs(from.sin_port);
                        message->m_localPort = static_cast<std::uint16_t>(port);
                        std::memcpy(message->m_header, buffer, TERMINAL_HEADER_SIZE);
                        Append(message);
                    } catch (const std::bad_alloc&) {
                    }
                }
            } else if (ready == SOCKET_ERROR) {
                // A wait that fails at once (no socket, or one that could not be bound) would
                // spin; let the pass take as long as a wait would have.
                Sleep(RECEIVE_WAIT_MICROS / 1000);
            }
        }
        ws::closesocket(s);
    }
    // The acknowledgement is the last touch of the link: it may be gone right after.
    m_stop = false;
}

void CDatagramLink::Append(ReceivedMessage* message) {
    m_lock.Lock();
    if (m_tail != nullptr) {
        m_tail->m_next = message;
    }
    m_tail = message;
    if (m_head == nullptr) {
        m_head = message;
    }
    m_lock.Unlock();
}

ReceivedMessage* CDatagramLink::TakeMessage() {
    m_lock.Lock();
    ReceivedMessage* message = m_head;
    if (message != nullptr) {
        if (m_tail == message) {
            m_tail = nullptr;
        }
        m_head = message->m_next;
        message->m_next = nullptr;
    }
    m_lock.Unlock();
    return message;
}

bool CDatagramLink::HasMessages() {
    m_lock.Lock();
    const bool any = m_head != nullptr;
    m_lock.Unlock();
    return any;
}

void CDatagramLink::Send(std::uint32_t address, int port, std::uint32_t id, const BYTE* payload,
                         int length) {
    // The frame holds 2036 payload bytes; more would overrun it and less than none is no
    // message. Sending nothing is the only sound answer to either.
    if (length < 0 || length > MAX_TERMINAL_PAYLOAD) {
        return;
    }
    ws::sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = ws::htons(static_cast<ws::u_short>(port & 0xffff));
    to.sin_addr.s_addr = ws::htonl(address);
    WriteTerminalHeader(m_sendFrame, id, m_port);
    if (length > 0) {
        std::memcpy(m_sendFrame + TERMINAL_HEADER_SIZE, payload, static_cast<size_t>(length));
    }
    // A socket the system took back (the last WSACleanup closes every socket of the process)
    // is made again once, rather than every later line being lost without a word.
    for (int attempt = 0; attempt < 2; ++attempt) {
        if (m_sendSocket == INVALID_SOCKET) {
            m_sendSocket = ws::socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
            const int broadcast = 1;
            ws::setsockopt(m_sendSocket, SOL_SOCKET, SO_BROADCAST,
                           reinterpret_cast<const char*>(&broadcast), sizeof broadcast);
        }
        if (ws::sendto(m_sendSocket, reinterpret_cast<const char*>(m_sendFrame),
                       length + TERMINAL_HEADER_SIZE, 0, reinterpret_cast<const ws::sockaddr*>(&to),
                       sizeof to) != SOCKET_ERROR ||
            ws::WSAGetLastError() != WSAENOTSOCK) {
            return;
        }
        m_sendSocket = INVALID_SOCKET;
    }
}
