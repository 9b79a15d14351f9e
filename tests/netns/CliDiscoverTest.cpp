// pelko-cli discover across the namespaces' network: it lists what the window would, and its
// exit status tells a script whether a device came up. Run through run-in-netns.sh.
#include "tests/netns/NetnsHosts.h"
#include "tests/support/ChildProcess.h"

#include <gtest/gtest.h>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

using std::chrono::milliseconds;
using test::ChildProcess;
using test::Finished;

namespace {

// The tool is looked for beside the simulator: /build/zarvo-sim gives /build/pelko-cli. A path
// without a slash gives just pelko-cli, because rfind's npos plus 1 wraps to 0. PELKO_SIMULATOR
// must be set, since a string can't be built from a null pointer.
std::string Cli() {
    const std::string simulator = std::getenv("PELKO_SIMULATOR");
    return simulator.substr(0, simulator.rfind('/') + 1) + "pelko-cli";
}

// A fatal assertion can't be used in a function that returns a value, so the failure is only
// recorded here and the short list still comes back. Callers therefore have to assert the size
// before they index.
std::vector<netns::Host> Hosts() {
    const auto hosts = netns::DeviceHosts();
    if (hosts.size() < 2) {
        ADD_FAILURE() << "run this program through tests/netns/run-in-netns.sh";
    }
    return hosts;
}

} // namespace

TEST(CliDiscover, ListsTheDevicesAsTheWindowDoesAndAsJson) {
    const auto hosts = Hosts();
    ASSERT_GE(hosts.size(), 2u);
    // The fields are name, version, role and model. The version is in thousandths, so 1060 is
    // shown as 1.060 and 2400 as 2.400.
    netns::Simulator a(hosts[0], {"--device", "unit7:1060:1:1280"});
    netns::Simulator b(hosts[1], {"--device", "spare:2400:2:9"});
    const Finished plain = test::RunToEnd({Cli(), "discover"});
    EXPECT_EQ(plain.status, 0) << plain.output;
    EXPECT_EQ(plain.output, "spare (TCP), ??\?\?-ver: 2.400, Slave, Found\n"
                            "unit7 (TCP), 1280-ver: 1.060, Master, Found\n");
    const Finished json = test::RunToEnd({Cli(), "discover", "--json"});
    EXPECT_EQ(json.status, 0);
    EXPECT_NE(json.output.find("{\"address\":\"" + hosts[0].address +
                               "\",\"name\":\"unit7\",\"version\":\"ver: 1.060\",\"role\":1,"
                               "\"role_text\":\"Master\",\"model\":1280,\"model_text\":\"1280\","
                               "\"line\":\"unit7 (TCP), 1280-ver: 1.060, Master, Found\","
                               "\"interface\":\"eth0\"}\n"),
              std::string::npos)
        << json.output;
}

TEST(CliDiscover, ExitsWithOneWhenNoDeviceAnswersAndWaitsForOneOnRequest) {
    const auto hosts = Hosts();
    ASSERT_GE(hosts.size(), 1u);
    const Finished none = test::RunToEnd({Cli(), "discover"});
    EXPECT_EQ(none.status, 1);
    // Nothing on standard output; standard error says where the probe came from.
    EXPECT_EQ(none.output.rfind("pelko-cli discover: no device answered the probe from " +
                                    netns::TerminalAddress() + " (eth0).\n",
                                0),
              0u)
        << none.output;

    // A device that comes up a second after the script began to wait for it.
    ChildProcess waiting({Cli(), "discover", "--wait", "5000"});
    // The tool is left waiting with no device for 1 of its 5 seconds, so a single short probe at
    // the start can't find the late one.
    std::this_thread::sleep_for(milliseconds(1000));
    netns::Simulator late(hosts[0], {"--device", "late:1:1:1280"});
    EXPECT_EQ(waiting.ReadLine(milliseconds(5000)), "late (TCP), 1280-ver: 0.001, Master, Found");
    EXPECT_EQ(waiting.Wait(milliseconds(3000)), 0);
}

TEST(CliDiscover, SaysSoWhenTheProbeCannotListen) {
    // Another program holds the reply port.
    const int holder = socket(AF_INET, SOCK_DGRAM, 0);
    // The zeroed address is INADDR_ANY, so the port is taken on all of the terminal's addresses
    // while the tool runs.
    sockaddr_in any{};
    any.sin_family = AF_INET;
    any.sin_port = htons(3861);
    ASSERT_EQ(bind(holder, reinterpret_cast<sockaddr*>(&any), sizeof any), 0);
    const Finished run = test::RunToEnd({Cli(), "discover"});
    close(holder);
    // Status 2 keeps a probe that couldn't run apart from status 1, where it ran and nothing
    // answered.
    EXPECT_EQ(run.status, 2) << run.output;
    EXPECT_EQ(run.output, "pelko-cli discover: cannot listen for replies on " +
                              netns::TerminalAddress() +
                              " (eth0): Address already in use (another program holds UDP port "
                              "3861)\n");
}

TEST(CliDiscover, SendReachesEveryDeviceThroughABroadcastAddress) {
    const auto hosts = Hosts();
    ASSERT_GE(hosts.size(), 2u);
    netns::Simulator a(hosts[0], {"--device", "a:1:1:1280"});
    netns::Simulator b(hosts[1], {"--device", "b:1:1:1280"});
    const std::string subnet = hosts[0].address.substr(0, hosts[0].address.rfind('.'));
    for (const std::string& to : {std::string("255.255.255.255"), subnet + ".255"}) {
        SCOPED_TRACE(to);
        const Finished sent = test::RunToEnd(
            {Cli(), "send", to, "hello", "--await", "2", "--count", "2", "--local-port", "4100"});
        EXPECT_EQ(sent.status, 0) << sent.output;
        // The two answers can come in either order, so each is searched for on its own.
        for (const auto& host : {hosts[0], hosts[1]}) {
            EXPECT_NE(sent.output.find(host.address + ":3860 id 0 reply 3860: hello\n"),
                      std::string::npos)
                << sent.output;
        }
    }
}

TEST(CliDiscover, ListsInTheWindowsOrderWhichSetsCaseAside) {
    const auto hosts = Hosts();
    ASSERT_GE(hosts.size(), 2u);
    // Compared by byte, Beta (B is 66) would come before alpha (a is 97); the expected list has
    // alpha first.
    netns::Simulator a(hosts[0], {"--device", "Beta:1:1:1280"});
    netns::Simulator b(hosts[1], {"--device", "alpha:1:1:1280"});
    const Finished run = test::RunToEnd({Cli(), "discover"});
    EXPECT_EQ(run.output, "alpha (TCP), 1280-ver: 0.001, Master, Found\n"
                          "Beta (TCP), 1280-ver: 0.001, Master, Found\n");
}
