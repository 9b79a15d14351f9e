// pelko-cli discover across the namespaces' network: it lists what the window would, and its
// exit status tells a script whether a device came up. Run through run-in-netns.sh.
#include "tests/netns/NetnsHosts.h"
#include "tests/support/ChildProcess.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

using std::chrono::milliseconds;
using test::ChildProcess;
using test::Finished;

namespace {

std::string Cli() {
    const std::string simulator = std::getenv("PELKO_SIMULATOR");
    return simulator.substr(0, simulator.rfind('/') + 1) + "pelko-cli";
}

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
                               "\"line\":\"unit7 (TCP), 1280-ver: 1.060, Master, Found\"}\n"),
              std::string::npos)
        << json.output;
}

TEST(CliDiscover, ExitsWithOneWhenNoDeviceAnswersAndWaitsForOneOnRequest) {
    const auto hosts = Hosts();
    ASSERT_GE(hosts.size(), 1u);
    const Finished none = test::RunToEnd({Cli(), "discover"});
    EXPECT_EQ(none.status, 1);
    EXPECT_EQ(none.output, "");

    // A device that comes up a second after the script began to wait for it.
    ChildProcess waiting({Cli(), "discover", "--wait", "5000"});
    std::this_thread::sleep_for(milliseconds(1000));
    netns::Simulator late(hosts[0], {"--device", "late:1:1:1280"});
    EXPECT_EQ(waiting.ReadLine(milliseconds(5000)), "late (TCP), 1280-ver: 0.001, Master, Found");
    EXPECT_EQ(waiting.Wait(milliseconds(3000)), 0);
}
