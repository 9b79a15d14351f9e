// CDatagramLink: the program's UDP endpoint for terminal datagrams. A receive thread binds the
// local port, queues every accepted payload, and rebinds or stops when asked through the flags.
#pragma once

#include "platform/CCriticalSection.h"
#include "platform/CWinThread.h"
#include "platform/WinSock.h"
#include "transport/ReceivedMessage.h"
#include "transport/TerminalDatagram.h"

#include <atomic>
#include <cstdint>

class CDatagramLink {
public:
    // Starts the receive thread, which idles until m_port is set.
    CDatagramLink();
    // Stops the receive thread, waits for its acknowledgement, and frees what is still queued.
    ~CDatagramLink();
    CDatagramLink(const CDatagramLink&) = delete;
    CDatagramLink& operator=(const CDatagramLink&) = delete;

    // Sends one terminal datagram to address (host order) and the low 16 bits of port, naming
    // m_port as reply port. User-interface thread only. A length outside 0..2036 sends nothing.
    void Send(std::uint32_t address, int port, std::uint32_t id, const BYTE* payload, int length);

    // The oldest queued message, now owned by the caller, or null when the queue is empty.
    ReceivedMessage* TakeMessage();
    // Whether a message waits to be taken: one that came before now.
    bool HasMessages();

    // To move the receive port: store m_port, then raise m_rebind.
    std::atomic<std::int32_t> m_port;
    std::atomic<bool> m_stop;
    std::atomic<bool> m_rebind;
    CCriticalSection m_lock;
    ReceivedMessage* m_head;
    ReceivedMessage* m_tail;
    CWinThread* m_thread;
    SOCKET m_sendSocket;
    BYTE m_sendFrame[MAX_TERMINAL_DATAGRAM];

private:
    void ReceiveLoop();
    void Append(ReceivedMessage* message);
    friend UINT ReceiveThreadProc(LPVOID parameter);
};

// The receive thread's function; its parameter is the link.
UINT ReceiveThreadProc(LPVOID parameter);
