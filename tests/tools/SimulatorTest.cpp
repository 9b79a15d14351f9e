// zarvo-sim on loopback: its replies, its answers, its options and its stop.
#include "tests/netns/NetnsHosts.h"
#include "tests/support/Loopback.h"
#include "transport/Protocol.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

using namespace test;
using netns::Simulator;

namespace {

const netns::Host kHere{"", "127.0.0.1"};

// Runs the program through the shell and returns what it printed. The error stream is folded in by
// 2>&1, and the echo adds a last line such as "exit 2", so one string holds both the message and
// the status. If popen fails the result is empty.
std::string Command(const std::string& arguments) {
    std::string output;
    const std::string command =
        std::string(std::getenv("PELKO_SIMULATOR")) + " " + arguments + " 2>&1; echo \"exit $?\"";
    if (FILE* pipe = popen(command.c_str(), "r")) {
        char buffer[512];
        while (fgets(buffer, sizeof buffer, pipe) != nullptr) {
            output += buffer;
        }
        pclose(pipe);
    }
    return output;
}

Bytes Request(std::uint32_t requesterHostOrder) {
    Bytes request = Frame(0, 0, {});
    request.resize(8);
    const std::uint32_t net = ws::htonl(requesterHostOrder);
    std::memcpy(request.data() + 4, &net, 4);
    return request;
}

} // namespace

TEST(Simulator, RepliesToTheRequesterAddressWithOneReplyPerDevice) {
    UdpPeer replies, probe;
    const int port = FreeUdpPort();
    Simulator sim(kHere,
                  {"--port", std::to_string(port), "--reply-port", std::to_string(replies.Port()),
                   "--device", "unit7:1060:1:1280", "--device", "ab\\x00c:4294967295:2:2400"});
    // The request leaves from probe, yet the replies are awaited on another socket: they must go
    // to --reply-port and not to the sender's port.
    probe.SendTo(port, Request(LOOPBACK));
    auto first = replies.Receive(milliseconds(2000));
    auto second = replies.Receive(milliseconds(2000));
    ASSERT_TRUE(first && second);
    // Magic, version, eight name bytes, role and model, with the numbers low byte first: 1060 is
    // 0x0424, so 24 04, and 1280 is 0x0500, so 00 05.
    const Bytes unit7 = {0xD0, 0xCA, 0xAD, 0xAB, 0x24, 0x04, 0, 0, 'u',  'n',  'i', 't',
                         '7',  0,    0,    0,    1,    0,    0, 0, 0x00, 0x05, 0,   0};
    EXPECT_EQ(first->bytes, unit7);
    // The option text \x00 becomes a real zero byte, which stands inside the name and does not end
    // it.
    const Bytes ab = {0xD0, 0xCA, 0xAD, 0xAB, 0xFF, 0xFF, 0xFF, 0xFF, 'a',  'b',  0, 'c',
                      0,    0,    0,    0,    2,    0,    0,    0,    0x60, 0x09, 0, 0};
    EXPECT_EQ(second->bytes, ab);
    EXPECT_EQ(sim.ReadLine(milliseconds(1000)), "request from 127.0.0.1 requester 127.0.0.1");
    EXPECT_EQ(sim.Stop(), 0) << "a signal stops it cleanly";
}

TEST(Simulator, EchoesOrAnswersAtTheReplyPortOfTheHeader) {
    UdpPeer terminal, answers;
    const int echoPort = FreeUdpPort();
    const int fixedPort = FreeUdpPort();
    Simulator echo(kHere, {"--port", std::to_string(echoPort)});
    Simulator fixed(kHere, {"--port", std::to_string(fixedPort), "--answer", "OK\\r\\n"});
    terminal.SendTo(echoPort, Frame(42, answers.Port(), ToBytes("ping")));
    auto echoed = answers.Receive(milliseconds(2000));
    ASSERT_TRUE(echoed);
    // The id comes back unchanged, while the port field now names the simulator's own port.
    EXPECT_EQ(echoed->bytes, Frame(42, echoPort, ToBytes("ping")));
    terminal.SendTo(fixedPort, Frame(7, answers.Port(), ToBytes("anything")));
    auto answered = answers.Receive(milliseconds(2000));
    ASSERT_TRUE(answered);
    EXPECT_EQ(answered->bytes, Frame(7, fixedPort, ToBytes("OK\r\n")));
    // Nothing goes back to the datagram's source port.
    EXPECT_FALSE(terminal.Receive(milliseconds(100)));
}

TEST(Simulator, ExplainsItselfAndRefusesBadOptions) {
    struct Row {
        const char* arguments;
        const char* says;
        const char* exit;
    };
    // Every row must make the program exit by itself, as Command reads until the output ends.
    const Row rows[] = {
        {"--help", "usage: zarvo-sim", "exit 0"},
        {"--port 70000", "--port must be a number from 1 to 65535", "exit 2"},
        {"--device unit7", "a device is NAME:VERSION:ROLE:MODEL", "exit 2"},
        {"--device toolongname:1:1:1", "at most 8 bytes", "exit 2"},
        {"--frobnicate", "unknown option --frobnicate", "exit 2"},
        {"--answer", "--answer needs a value", "exit 2"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.arguments);
        const std::string output = Command(row.arguments);
        EXPECT_NE(output.find(row.says), std::string::npos) << output;
        EXPECT_NE(output.find(row.exit), std::string::npos) << output;
    }
}
