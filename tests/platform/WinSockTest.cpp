/*
 * Drives the ws socket calls on the local machine and checks what callers depend on: return
 * values, error codes, socket sets and received bytes. UdpPeer supplies sockets and ports where
 * datagrams are exchanged or a ready-made socket is enough; other tests open their own and close
 * it. The interface must be started for all of this, so the first test, which shuts it down, has
 * to start it again before it ends. Error codes are read directly after the failing call, before
 * another call can replace them.
 */
#include "platform/WinSock.h"

#include "tests/support/Loopback.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>

using namespace test;

TEST(WinSock, CallsBeforeStartupFail) {
    // The test program started the interface once; undo that for this test.
    ASSERT_EQ(ws::WSACleanup(), 0);
    EXPECT_EQ(ws::socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP), INVALID_SOCKET);
    EXPECT_EQ(ws::WSAGetLastError(), WSANOTINITIALISED);
#ifndef _WIN32
    // Windows documents this too; Wine, which runs our Windows tests, answers anyway.
    char name[120];
    EXPECT_EQ(ws::gethostname(name, sizeof name), SOCKET_ERROR);
    EXPECT_EQ(ws::WSAGetLastError(), WSANOTINITIALISED);
#endif
    // Byte order conversion needs no startup, so it is checked while the interface is still down.
    EXPECT_EQ(ws::htons(0x1234), 0x3412);
    ws::WSADATA data;
    // Balances the cleanup above; without it the tests that run later in this process would fail
    // with WSANOTINITIALISED.
    ASSERT_EQ(ws::WSAStartup(MAKEWORD(2, 2), &data), 0);
    EXPECT_EQ(data.wVersion, MAKEWORD(2, 2));
    const SOCKET s = ws::socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
    EXPECT_NE(s, INVALID_SOCKET);
    ws::closesocket(s);
}

TEST(WinSock, AnOverlongDatagramFillsTheBufferAndFails) {
    UdpPeer receiver, sender;
    Bytes big(100);
    for (size_t i = 0; i < big.size(); ++i) {
        // Each byte holds its own index, so a shifted or wrongly cut copy would show.
        big[i] = static_cast<BYTE>(i);
    }
    sender.SendTo(receiver.Port(), big);
    sender.SendTo(receiver.Port(), ToBytes("next"));
    // Both datagrams are already sent. The 40-byte limit takes the front of the 100-byte one and
    // must leave the second untouched.
    auto cut = receiver.Receive(milliseconds(2000), 40);
    ASSERT_TRUE(cut);
    EXPECT_EQ(cut->error, WSAEMSGSIZE);
    EXPECT_EQ(Bytes(cut->bytes.begin(), cut->bytes.begin() + 40),
              Bytes(big.begin(), big.begin() + 40));
    // The sender's address is filled in even though the receive reports an error.
    EXPECT_EQ(cut->fromPort, sender.Port());
    // The rest of it is gone; the next datagram is whole.
    auto next = receiver.Receive(milliseconds(2000), 40);
    ASSERT_TRUE(next);
    EXPECT_EQ(next->error, 0);
    EXPECT_EQ(next->bytes, ToBytes("next"));
}

TEST(WinSock, SelectWaitsForTheOneSocketOrTimesOut) {
    UdpPeer quiet, busy, sender;
    ws::fd_set set{};
    set.fd_count = 2;
    set.fd_array[0] = quiet.Socket();
    set.fd_array[1] = busy.Socket();
    ws::timeval wait{0, 100000};
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(ws::select(1, &set, nullptr, nullptr, &wait), 0);
    // The wait is 100 ms; the 5 ms of slack allows for coarse timers.
    EXPECT_GE(std::chrono::steady_clock::now() - start, milliseconds(95));
    EXPECT_EQ(set.fd_count, 0u);

    sender.SendTo(busy.Port(), ToBytes("x"));
    // The timeout emptied the set, so it must be filled again before each select.
    set.fd_count = 2;
    set.fd_array[0] = quiet.Socket();
    set.fd_array[1] = busy.Socket();
    ws::timeval longWait{2, 0};
    EXPECT_EQ(ws::select(1, &set, nullptr, nullptr, &longWait), 1);
    ASSERT_EQ(set.fd_count, 1u);
    // Ready sockets are moved to the front: busy went in at index 1 and comes out at index 0.
    EXPECT_EQ(set.fd_array[0], busy.Socket());

    ws::fd_set bad{};
    bad.fd_count = 1;
    bad.fd_array[0] = INVALID_SOCKET;
    EXPECT_EQ(ws::select(1, &bad, nullptr, nullptr, &wait), SOCKET_ERROR);
    EXPECT_EQ(ws::WSAGetLastError(), WSAENOTSOCK);
}

TEST(WinSock, NonBlockingReceiveReportsWouldBlock) {
    UdpPeer peer;
    ws::u_long on = 1;
    // Without this the receive below would wait forever, as nobody sends to this peer.
    ASSERT_EQ(ws::ioctlsocket(peer.Socket(), FIONBIO, &on), 0);
    char buffer[8];
    EXPECT_EQ(ws::recvfrom(peer.Socket(), buffer, sizeof buffer, 0, nullptr, nullptr),
              SOCKET_ERROR);
    EXPECT_EQ(ws::WSAGetLastError(), WSAEWOULDBLOCK);
}

TEST(WinSock, TheLocalHostEntryListsAnUpInterfaceFirst) {
    char name[120] = {};
    ASSERT_EQ(ws::gethostname(name, sizeof name), 0);
    ws::hostent* host = ws::gethostbyname(name);
    ASSERT_NE(host, nullptr);
    EXPECT_EQ(host->h_addrtype, AF_INET);
    EXPECT_EQ(host->h_length, 4);
    ASSERT_NE(host->h_addr_list[0], nullptr);
    bool anyOuter = false;
    // The list ends with a null pointer. A first byte of 127 marks a loopback address, and a host
    // with no others skips the order check.
    for (char** a = host->h_addr_list; *a != nullptr; ++a) {
        anyOuter = anyOuter || static_cast<unsigned char>((*a)[0]) != 127;
    }
    // Where the host has a network interface, discovery must not land on loopback.
    if (anyOuter) {
        EXPECT_NE(static_cast<unsigned char>(host->h_addr_list[0][0]), 127);
    }
}

TEST(WinSock, BroadcastIsAnOptionOfTheSocket) {
    const SOCKET s = ws::socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
    int value = 0;
    // The length goes in as the buffer's size and may be rewritten by the call.
    int length = sizeof value;
    ASSERT_EQ(ws::getsockopt(s, SOL_SOCKET, SO_BROADCAST, reinterpret_cast<char*>(&value), &length),
              0);
    EXPECT_EQ(value, 0);
    const int on = 1;
    ASSERT_EQ(
        ws::setsockopt(s, SOL_SOCKET, SO_BROADCAST, reinterpret_cast<const char*>(&on), sizeof on),
        0);
    ASSERT_EQ(ws::getsockopt(s, SOL_SOCKET, SO_BROADCAST, reinterpret_cast<char*>(&value), &length),
              0);
    // Tests for nonzero, since the value read back for an enabled option need not be 1.
    EXPECT_NE(value, 0);
    ws::closesocket(s);
}

TEST(WinSock, BlankDestinationsAreRefusedAndNothingLeaves) {
    UdpPeer receiver, sender;
    struct Row {
        const char* name;
        std::uint32_t address; // host order
        int port;
    };
    // Each row blanks one half of the destination and keeps the other usable, so the refusal can
    // be traced to that half.
    const Row rows[] = {{"blank address", 0, receiver.Port()}, {"port 0", LOOPBACK, 0}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ws::sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_addr.s_addr = ws::htonl(row.address);
        to.sin_port = ws::htons(static_cast<ws::u_short>(row.port));
        EXPECT_EQ(ws::sendto(sender.Socket(), "x", 1, 0, reinterpret_cast<const ws::sockaddr*>(&to),
                             sizeof to),
                  SOCKET_ERROR);
        EXPECT_EQ(ws::WSAGetLastError(), WSAEADDRNOTAVAIL);
    }
    // The first row uses the receiver's real port because some systems deliver a blank address to
    // the local host; a datagram let through would turn up here.
    EXPECT_FALSE(receiver.Receive(milliseconds(200)));
}
