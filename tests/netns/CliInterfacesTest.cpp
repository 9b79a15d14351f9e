// pelko-cli discover on a terminal host with two network cards: eth0 (10.77.0.1, the default
// route) and eth1 (10.79.0.1), with devices behind each. Run through run-in-netns.sh with
// PELKO_NETNS_SECOND_HOSTS set.
#include "tests/netns/NetnsHosts.h"
#include "tests/support/ChildProcess.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

using test::Finished;

namespace {

std::string Tool(const char* name) {
    const std::string simulator = std::getenv("PELKO_SIMULATOR");
    return simulator.substr(0, simulator.rfind('/') + 1) + name;
}

// options is a private copy, so the program and its subcommand can be put in front of it. The call
// returns once the tool has ended, with its status and output.
Finished Discover(std::vector<std::string> options) {
    options.insert(options.begin(), {Tool("pelko-cli"), "discover"});
    return test::RunToEnd(options);
}

// Runs one device on each network for the length of a test. The simulators are members, so they
// stop with the fixture, and the next test starts from fresh ones with nothing read from their
// output beyond the line that says they listen.
class TwoNetworks : public ::testing::Test {
protected:
    void SetUp() override {
        first = netns::DeviceHosts();
        second = netns::SecondNetworkHosts();
        // A failed assertion in SetUp keeps the test body from running, so the tests can use a and
        // b without checking them.
        ASSERT_GE(first.size(), 1u) << "run this program through tests/netns/run-in-netns.sh";
        ASSERT_GE(second.size(), 1u) << "set PELKO_NETNS_SECOND_HOSTS";
        // Built here through pointers because a Simulator can't be default-constructed or copied,
        // and its host is known only now.
        a = std::make_unique<netns::Simulator>(
            first[0], std::vector<std::string>{"--device", "office:1:1:1280"});
        b = std::make_unique<netns::Simulator>(
            second[0], std::vector<std::string>{"--device", "lab:2:2:2400"});
    }

    std::vector<netns::Host> first, second;
    std::unique_ptr<netns::Simulator> a, b;
};

// The line for office:1:1:1280: version 1 in thousandths is 0.001 and role 1 is Master.
const char kOffice[] = "office (TCP), 1280-ver: 0.001, Master, Found";
const char kLab[] = "lab (TCP), 2400-ver: 0.002, Slave, Found";

TEST_F(TwoNetworks, PlainDiscoverFindsOnlyTheFirstNetworkAsTheWindowDoes) {
    const Finished plain = Discover({});
    EXPECT_EQ(plain.status, 0) << plain.output;
    // The whole output is compared, so a line for the lab device would fail the test.
    EXPECT_EQ(plain.output, std::string(kOffice) + "\n");
}

TEST_F(TwoNetworks, AnInterfaceByNameOrAddressReachesItsOwnNetwork) {
    for (const char* which : {"eth1", "10.79.0.1"}) {
        SCOPED_TRACE(which);
        const Finished lab = Discover({"--interface", which});
        EXPECT_EQ(lab.status, 0) << lab.output;
        EXPECT_EQ(lab.output, std::string(kLab) + "\n");
    }
    // The request names eth1's address, and the lab device answered there.
    EXPECT_EQ(b->ReadLine(std::chrono::milliseconds(2000)),
              "request from 10.79.0.1 requester 10.79.0.1");

    const Finished unknown = Discover({"--interface", "eth9"});
    // An unknown name is an error with status 2, not an empty result with status 1, and the
    // message lists a card that does exist.
    EXPECT_EQ(unknown.status, 2);
    EXPECT_NE(unknown.output.find("no interface \"eth9\""), std::string::npos) << unknown.output;
    EXPECT_NE(unknown.output.find("eth1 10.79.0.1"), std::string::npos) << unknown.output;
}

TEST_F(TwoNetworks, AllInterfacesFindBothNetworksEachTaggedWithItsInterface) {
    const Finished all = Discover({"--all-interfaces"});
    EXPECT_EQ(all.status, 0) << all.output;
    // The interface decides the order: by device name alone, lab would come before office.
    EXPECT_EQ(all.output, std::string("eth0: ") + kOffice + "\neth1: " + kLab + "\n");

    const Finished json = Discover({"--all-interfaces", "--json"});
    // The closing brace in the pattern pins interface as the last key, right after the line text.
    EXPECT_NE(json.output.find("\"line\":\"" + std::string(kLab) + "\",\"interface\":\"eth1\"}"),
              std::string::npos)
        << json.output;
    EXPECT_NE(json.output.find("\"interface\":\"eth0\""), std::string::npos) << json.output;
}

TEST_F(TwoNetworks, ADeviceOnBothNetworksIsListedOncePerInterface) {
    // A device host on the terminal itself hears the broadcasts of both cards.
    netns::Simulator both({"", "0.0.0.0"}, {"--device", "both:3:1:1280"});
    const Finished all = Discover({"--all-interfaces"});
    EXPECT_EQ(all.status, 0) << all.output;
    const std::string line = "both (TCP), 1280-ver: 0.003, Master, Found";
    // Searched for, not compared whole, because the office and lab devices of the fixture can
    // answer as well.
    EXPECT_NE(all.output.find("eth0: " + line + "\n"), std::string::npos) << all.output;
    EXPECT_NE(all.output.find("eth1: " + line + "\n"), std::string::npos) << all.output;
}

// A plain test without the fixture, so it starts no simulator on either network.
TEST(NoDevice, DiscoverSaysWhereItProbedAndWhatElseCouldBeTried) {
    const Finished none = Discover({});
    EXPECT_EQ(none.status, 1);
    EXPECT_NE(none.output.find("no device answered the probe from 10.77.0.1 (eth0)"),
              std::string::npos)
        << none.output;
    EXPECT_NE(none.output.find("eth1 10.79.0.1: pelko-cli discover --interface eth1"),
              std::string::npos)
        << none.output;
    EXPECT_NE(none.output.find("pelko-cli discover --all-interfaces"), std::string::npos);

    const Finished all = Discover({"--all-interfaces"});
    EXPECT_EQ(all.status, 1);
    EXPECT_NE(all.output.find("from 10.77.0.1 (eth0), 10.79.0.1 (eth1)"), std::string::npos)
        << all.output;
}

} // namespace
