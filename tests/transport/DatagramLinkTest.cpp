/*
 * Drives CDatagramLink over real loopback sockets, with UdpPeer as the other end. A port change is
 * a request that the link's receive thread picks up later, so tests wait before they rely on a new
 * port. The thread filters what arrives and appends it to a list guarded by m_lock, from which the
 * test takes messages. Sending has its own socket, made at the first Send, and reads the port only
 * to fill in the header. Linux-only parts count the process's sockets to see what opens and
 * closes.
 */
#include "transport/DatagramLink.h"

#include "tests/support/Loopback.h"
#include "transport/Protocol.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <ctime>
#include <memory>
#include <thread>

#ifdef __linux__
#include <dirent.h>
#include <string>
#include <unistd.h>
#endif

using namespace test;

namespace {

#ifdef __linux__
// Sockets this process holds, from the kernel's own list of its descriptors.
int OpenSockets() {
    int count = 0;
    DIR* dir = opendir("/proc/self/fd");
    while (dirent* entry = readdir(dir)) {
        // readlink writes no ending zero; the cleared buffer and the size less one supply it. The
        // entries "." and ".." are no links, so they drop out, and the directory's own descriptor
        // is no socket.
        char target[256] = {};
        const std::string path = std::string("/proc/self/fd/") + entry->d_name;
        if (readlink(path.c_str(), target, sizeof target - 1) > 0 &&
            std::string(target).rfind("socket:", 0) == 0) {
            ++count;
        }
    }
    closedir(dir);
    return count;
}
#endif

class LinkTest : public ::testing::Test {
protected:
    // MovePort only asks for the port; the wait is needed because a datagram sent before the bind
    // is lost.
    void Listen(int port) {
        MovePort(link, port);
        ASSERT_TRUE(WaitUntilReceiving(link, peer, port)) << "link never bound port " << port;
    }

    CDatagramLink link;
    UdpPeer peer;
};

} // namespace

TEST_F(LinkTest, AcceptsOnlyMagicDatagramsWithPayloadUpTo2048Bytes) {
    const int port = FreeUdpPort();
    Listen(port);
    struct Row {
        const char* name;
        Bytes datagram;
        bool accepted;
    };
    Bytes reversed = Frame(1, 1, ToBytes("x"));
    std::swap(reversed[0], reversed[3]);
    std::swap(reversed[1], reversed[2]);
    Bytes zeros = Frame(9, 9, Bytes{0, 'a', 0, 0, 'b'});
    Bytes oddHeader = Frame(0xFFFFFFFF, 0, ToBytes("id and port are not checked"));
    oddHeader[10] = 0x55;
    oddHeader[11] = 0xAA;
    // The limit covers header and payload together: 2036 + 12 = 2048 passes, 2037 + 12 = 2049 does
    // not. At the low end 12 bytes are a header without payload and are dropped.
    const Row rows[] = {
        {"12 bytes: bare header", Frame(1, 2, {}), false},
        {"13 bytes", Frame(1, 2, ToBytes("z")), true},
        {"2048 bytes", Frame(1, 2, Bytes(2036, 'L')), true},
        {"2049 bytes", Frame(1, 2, Bytes(2037, 'M')), false},
        {"magic in big-endian order", reversed, false},
        {"zero bytes in the payload", zeros, true},
        {"any id, reply port 0, reserved bytes set", oddHeader, true},
        {"short foreign datagram", ToBytes("hi"), false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        peer.SendTo(port, row.datagram);
        // A marker behind each row shows the row has been handled.
        peer.SendTo(port, Frame(0, 0, ToBytes("marker")));
        // For a refused row this is already the marker, so a refusal shows at once and not by a
        // timeout. For an accepted row it is the row itself, and the marker is fetched after it.
        ReceivedMessage* first = WaitForMessage(link, milliseconds(2000));
        ASSERT_NE(first, nullptr);
        if (row.accepted) {
            EXPECT_EQ(first->m_length, static_cast<int>(row.datagram.size()) - 12);
            EXPECT_EQ(first->m_data[first->m_length], 0) << "copy ends in a zero byte";
            EXPECT_EQ(Consume(first), Bytes(row.datagram.begin() + 12, row.datagram.end()));
            first = WaitForMessage(link, milliseconds(2000));
            ASSERT_NE(first, nullptr);
        }
        EXPECT_EQ(Consume(first), ToBytes("marker"));
    }
}

// The receive thread takes the arrival time as the datagram comes, its sender, and its header
// as it came (reserved bytes too), for the log's store.
TEST_F(LinkTest, EachMessageCarriesItsArrivalTimeSenderPortAndHeader) {
    const int port = FreeUdpPort();
    Listen(port);
    Bytes datagram = Frame(77, 4000, ToBytes("when and whence"));
    datagram[10] = 0x55;
    const auto now = [] {
        return std::chrono::duration_cast<std::chrono::microseconds>(
                   std::chrono::system_clock::now().time_since_epoch())
            .count();
    };
    const std::int64_t before = now();
    peer.SendTo(port, datagram);
    ReceivedMessage* m = WaitForMessage(link, milliseconds(2000));
    const std::int64_t after = now();
    ASSERT_NE(m, nullptr);
    EXPECT_GE(m->m_time, before);
    EXPECT_LE(m->m_time, after);
    EXPECT_EQ(m->m_senderAddress, 0x7F000001u);
    EXPECT_EQ(m->m_senderPort, peer.Port());
    EXPECT_EQ(Bytes(m->m_header, m->m_header + 12), Bytes(datagram.begin(), datagram.begin() + 12));
    // The port it came to, whatever the link is set to by the time it is taken.
    EXPECT_EQ(m->m_localPort, port);
    Consume(m);
    peer.SendTo(port, datagram);
    // Looks without taking, since the message must stay queued while the port changes. The lock is
    // needed because the receive thread may be changing the list.
    const auto queued = [this] {
        link.m_lock.Lock();
        const bool any = link.m_head != nullptr;
        link.m_lock.Unlock();
        return any;
    };
    const auto deadline = std::chrono::steady_clock::now() + milliseconds(2000);
    while (!queued() && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(milliseconds(1));
    }
    ASSERT_TRUE(queued());
    // The message is already queued from the old port, so m_localPort has to be fixed at receipt
    // and not read from m_port when the message is taken.
    link.m_port = FreeUdpPort();
    link.m_rebind = true;
    m = WaitForMessage(link, milliseconds(2000));
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->m_localPort, port);
    Consume(m);
}

TEST_F(LinkTest, MessagesAreTakenInArrivalOrder) {
    const int port = FreeUdpPort();
    Listen(port);
    for (int i = 0; i < 50; ++i) {
        peer.SendTo(port, Frame(0, 0, ToBytes(std::to_string(i))));
    }
    for (int i = 0; i < 50; ++i) {
        ReceivedMessage* m = WaitForMessage(link, milliseconds(2000));
        ASSERT_NE(m, nullptr) << "message " << i;
        EXPECT_EQ(Consume(m), ToBytes(std::to_string(i)));
    }
    // Taking the last message must clear both ends: a tail left behind would point at a message
    // the caller has consumed.
    EXPECT_EQ(link.TakeMessage(), nullptr);
    EXPECT_EQ(link.m_head, nullptr);
    EXPECT_EQ(link.m_tail, nullptr);
}

TEST_F(LinkTest, RebindMovesToTheLaterPortAndReopensTheSamePort) {
    const int first = FreeUdpPort();
    Listen(first);

    // The same port again: a new socket, still receiving there.
    Listen(first);

    // Two quick changes: only the later port counts.
    const int skipped = FreeUdpPort();
    const int later = FreeUdpPort();
    // The port is stored before the flag, so that a thread which sees m_rebind finds the new port.
    // MovePort then replaces the request, perhaps before the thread has acted on it.
    link.m_port = skipped;
    link.m_rebind = true;
    MovePort(link, later);
    ASSERT_TRUE(WaitUntilReceiving(link, peer, later));
    // The two stale ports are tried first, so that a datagram taken from either would tend to show
    // up before "new"; the 300 ms of silence at the end catch a late one.
    peer.SendTo(first, Frame(0, 0, ToBytes("old")));
    peer.SendTo(skipped, Frame(0, 0, ToBytes("skipped")));
    peer.SendTo(later, Frame(0, 0, ToBytes("new")));
    ReceivedMessage* m = WaitForMessage(link, milliseconds(2000));
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(Consume(m), ToBytes("new"));
    EXPECT_EQ(WaitForMessage(link, milliseconds(300)), nullptr);
}

TEST_F(LinkTest, SendWritesTheFrameFromOneSourcePort) {
    // Before any port is set the header names port 0.
    link.Send(LOOPBACK, peer.Port(), 1, reinterpret_cast<const BYTE*>("abc"), 3);
    auto first = peer.Receive(milliseconds(2000));
    ASSERT_TRUE(first);
    EXPECT_EQ(first->bytes, Frame(1, 0, ToBytes("abc")));
    EXPECT_EQ(first->fromAddress, LOOPBACK);

    // Send takes the header's port from m_port at each call: 0 above, 3863 from here on, with no
    // rebind asked for.
    link.m_port = 3863;
    link.Send(LOOPBACK, peer.Port(), 0x01020304, nullptr, 0);
    auto empty = peer.Receive(milliseconds(2000));
    ASSERT_TRUE(empty);
    EXPECT_EQ(empty->bytes, Frame(0x01020304, 3863, {})) << "the bare 12-byte header";

    // The low 16 bits of the destination port are used.
    link.Send(LOOPBACK, peer.Port() + 65536, 7, reinterpret_cast<const BYTE*>("z"), 1);
    auto wrapped = peer.Receive(milliseconds(2000));
    ASSERT_TRUE(wrapped);
    EXPECT_EQ(wrapped->bytes, Frame(7, 3863, ToBytes("z")));

    EXPECT_EQ(first->fromPort, empty->fromPort);
    EXPECT_EQ(first->fromPort, wrapped->fromPort);
}

TEST_F(LinkTest, SendSocketAllowsBroadcast) {
    link.Send(LOOPBACK, peer.Port(), 0, nullptr, 0);
    ASSERT_TRUE(peer.Receive(milliseconds(2000)));
    ASSERT_NE(link.m_sendSocket, INVALID_SOCKET);
    int broadcast = 0;
    int length = sizeof broadcast;
    ASSERT_EQ(ws::getsockopt(link.m_sendSocket, SOL_SOCKET, SO_BROADCAST,
                             reinterpret_cast<char*>(&broadcast), &length),
              0);
    EXPECT_NE(broadcast, 0);
}

// The system takes every socket back at the last WSACleanup: the next line still goes out.
TEST_F(LinkTest, ASendSocketTheSystemTookBackIsMadeAgain) {
    link.Send(LOOPBACK, peer.Port(), 0, reinterpret_cast<const BYTE*>("a"), 1);
    ASSERT_TRUE(peer.Receive(milliseconds(2000)));
    ASSERT_EQ(ws::closesocket(link.m_sendSocket), 0);
    // m_sendSocket still holds the closed handle here. Send has to replace the socket and then
    // send this same datagram, since "b" is sent only once.
    link.Send(LOOPBACK, peer.Port(), 0, reinterpret_cast<const BYTE*>("b"), 1);
    auto again = peer.Receive(milliseconds(2000));
    ASSERT_TRUE(again);
    EXPECT_EQ(again->bytes, Frame(0, 0, ToBytes("b")));
}

TEST_F(LinkTest, OverlongSendSendsNothingAndLeavesTheFrameAlone) {
    const Bytes big(MAX_TERMINAL_PAYLOAD + 1, 'B');
    link.Send(LOOPBACK, peer.Port(), 0, big.data(), static_cast<int>(big.size()));
    link.Send(LOOPBACK, peer.Port(), 0, big.data(), -1);
    EXPECT_FALSE(peer.Receive(milliseconds(200)));
    const Bytes full(MAX_TERMINAL_PAYLOAD, 'F');
    link.Send(LOOPBACK, peer.Port(), 0, full.data(), static_cast<int>(full.size()));
    auto d = peer.Receive(milliseconds(2000));
    ASSERT_TRUE(d);
    EXPECT_EQ(d->bytes.size(), 2048u);
}

TEST(DatagramLink, Port65536BindsASystemPortAndHeadersNameZero) {
    CDatagramLink link;
    UdpPeer peer;
#ifdef __linux__
    const int before = OpenSockets();
#endif
    // 65536 is not 0, so the thread stops idling, but its low 16 bits are 0: the system chooses
    // the port to bind and the header names port 0. The chosen port is not known here, so the
    // socket count takes the place of WaitUntilReceiving.
    MovePort(link, 65536);
#ifdef __linux__
    // The idle wait ends: the receive socket appears.
    const auto deadline = std::chrono::steady_clock::now() + milliseconds(2000);
    while (OpenSockets() == before && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(milliseconds(5));
    }
    EXPECT_EQ(OpenSockets(), before + 1);
#endif
    link.Send(LOOPBACK, peer.Port(), 0, reinterpret_cast<const BYTE*>("q"), 1);
    auto d = peer.Receive(milliseconds(2000));
    ASSERT_TRUE(d);
    EXPECT_EQ(d->bytes[8], 0);
    EXPECT_EQ(d->bytes[9], 0);
}

TEST(DatagramLink, StopWhileIdleCreatesNoSocket) {
#ifdef __linux__
    const int before = OpenSockets();
#endif
    const auto start = std::chrono::steady_clock::now();
    {
        CDatagramLink link;
        EXPECT_EQ(link.m_port, 0);
        EXPECT_EQ(link.m_sendSocket, INVALID_SOCKET);
        EXPECT_EQ(link.TakeMessage(), nullptr);
#ifdef __linux__
        EXPECT_EQ(OpenSockets(), before);
#endif
    }
    // A lower bound on purpose: destroying the link has to wait for its idle thread, and an
    // instant return would mean it did not.
    EXPECT_GE(std::chrono::steady_clock::now() - start, milliseconds(10));
#ifdef __linux__
    EXPECT_EQ(OpenSockets(), before);
#endif
}

TEST(DatagramLink, DestructorFreesQueuedMessagesAndClosesItsSockets) {
#ifdef __linux__
    // Counted before the link and the peer exist, so the last check covers both of the link's
    // sockets and the peer's.
    const int before = OpenSockets();
#endif
    {
        CDatagramLink link;
        UdpPeer peer;
        const int port = FreeUdpPort();
        MovePort(link, port);
        ASSERT_TRUE(WaitUntilReceiving(link, peer, port));
        link.Send(LOOPBACK, peer.Port(), 0, nullptr, 0);
        for (int i = 0; i < 5; ++i) {
            peer.SendTo(port, Frame(0, 0, ToBytes("left behind")));
        }
        // Let them be queued; the destructor frees them (the sanitizers see any leak).
        const auto deadline = std::chrono::steady_clock::now() + milliseconds(2000);
        while (std::chrono::steady_clock::now() < deadline) {
            // The thread may still be appending, so the walk along m_next holds the lock; the
            // sleep comes after the unlock to let the thread in.
            link.m_lock.Lock();
            int queued = 0;
            for (ReceivedMessage* m = link.m_head; m != nullptr; m = m->m_next) {
                ++queued;
            }
            link.m_lock.Unlock();
            if (queued == 5) {
                break;
            }
            std::this_thread::sleep_for(milliseconds(5));
        }
    }
#ifdef __linux__
    EXPECT_EQ(OpenSockets(), before);
#endif
}

TEST(DatagramLink, AThreadThatCouldNotStartDoesNotHangTheDestructor) {
    // Applies to the next thread started, so the link must be made right after it. With m_thread
    // null the destructor has no thread to wait for.
    platform_testing::FailNextThreadStart();
    const auto start = std::chrono::steady_clock::now();
    {
        CDatagramLink link;
        EXPECT_EQ(link.m_thread, nullptr);
    }
    EXPECT_LT(std::chrono::steady_clock::now() - start, milliseconds(1000));
}

TEST(DatagramLink, APortHeldElsewhereKeepsTheThreadResponsive) {
    // Another socket holds the port: the bind fails, passes go on, and a rebind still works.
    const int port = FreeUdpPort();
    SOCKET holder = ws::socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
    ws::sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_port = ws::htons(static_cast<ws::u_short>(port));
    ASSERT_EQ(ws::bind(holder, reinterpret_cast<const ws::sockaddr*>(&local), sizeof local), 0);
    CDatagramLink link;
    UdpPeer peer;
    MovePort(link, port);
    const int other = FreeUdpPort();
    MovePort(link, other);
    EXPECT_TRUE(WaitUntilReceiving(link, peer, other));
    // Released only now, so the port stayed taken for the whole test and the link had to reach the
    // other one regardless.
    ws::closesocket(holder);
}

#ifdef __linux__
TEST(DatagramLink, WaitsThatFailAtOnceDoNotSpin) {
    // Without the interface started every socket call fails at once, the wait included.
    ASSERT_EQ(ws::WSACleanup(), 0);
    CDatagramLink link;
    MovePort(link, FreeUdpPort());
    std::this_thread::sleep_for(milliseconds(100));
    // On Linux clock counts the processor time of all threads in the process. This one sleeps, so
    // what is measured belongs to the receive thread: a spinning one would use about 0.5 s in the
    // 500 ms, far over the limit of 0.1. The 100 ms before keep the start-up out.
    const std::clock_t before = std::clock();
    std::this_thread::sleep_for(milliseconds(500));
    const double cpuSeconds = double(std::clock() - before) / CLOCKS_PER_SEC;
    EXPECT_LT(cpuSeconds, 0.1) << "the receive thread spins";
    ws::WSADATA data;
    // Must come before UdpPeer, which needs working sockets, and it makes up for the WSACleanup
    // above.
    ws::WSAStartup(MAKEWORD(2, 2), &data);
    // Once sockets work, the next rebind receives.
    UdpPeer peer;
    const int port = FreeUdpPort();
    MovePort(link, port);
    EXPECT_TRUE(WaitUntilReceiving(link, peer, port));
}
#endif

// Floods the link while another thread moves its port back and forth and drains the queue,
// then destroys it: the thread sanitizer and the leak checker watch.
TEST(DatagramLinkStress, FloodWhileRebindingAndDraining) {
    auto link = std::make_unique<CDatagramLink>();
    const int portA = FreeUdpPort();
    const int portB = FreeUdpPort();
    UdpPeer warmup;
    MovePort(*link, portA);
    ASSERT_TRUE(WaitUntilReceiving(*link, warmup, portA));

    std::atomic<bool> done{false};
    // Until the join below only EXPECT is used: a failed ASSERT would leave the function with the
    // thread still joinable, and its destructor would end the program.
    std::thread flood([&] {
        UdpPeer sender;
        const Bytes datagram = Frame(1, 2, Bytes(64, 'f'));
        for (int i = 0; i < 20000 && !done; ++i) {
            sender.SendTo(i % 2 ? portA : portB, datagram);
        }
    });
    long taken = 0;
    const auto deadline = std::chrono::steady_clock::now() + milliseconds(1500);
    for (int i = 0; std::chrono::steady_clock::now() < deadline; ++i) {
        MovePort(*link, i % 2 ? portA : portB);
        for (int k = 0; k < 50; ++k) {
            if (ReceivedMessage* m = link->TakeMessage()) {
                EXPECT_EQ(m->m_length, 64);
                // TakeMessage hands the message over, so the taker deletes it.
                delete m;
                ++taken;
            }
        }
        std::this_thread::sleep_for(milliseconds(3));
    }
    done = true;
    flood.join();
    // The flood has ended but the queue may not be empty, so the destructor also frees what is
    // left. How many arrive depends on timing, hence the loose check for more than none.
    link.reset();
    EXPECT_GT(taken, 0);
}
