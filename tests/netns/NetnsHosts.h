// The hosts that run-in-netns.sh made, and device simulators started in them.
#pragma once

#include "tests/support/ChildProcess.h"

#include <chrono>
#include <memory>
#include <string>
#include <vector>

namespace netns {

struct Host {
    std::string ns;      // network namespace name
    std::string address; // dotted IPv4
};

// The device hosts, from the environment run-in-netns.sh sets; empty outside it.
std::vector<Host> DeviceHosts();
// The device hosts of the second network, behind the terminal's eth1; empty unless
// run-in-netns.sh was asked for one (PELKO_NETNS_SECOND_HOSTS).
std::vector<Host> SecondNetworkHosts();
std::string TerminalAddress();
// Network-order address of a dotted text.
unsigned long NetworkOrder(const std::string& dotted);

// zarvo-sim running in a device host, listening on all its addresses, or, for a host without a
// namespace, on the host's address here; stopped when destroyed.
class Simulator {
public:
    Simulator(const Host& host, const std::vector<std::string>& arguments);
    // Stops it with a signal; returns its exit status.
    int Stop();
    ~Simulator();
    Simulator(const Simulator&) = delete;
    Simulator& operator=(const Simulator&) = delete;

    // The next line it prints within timeout, or "" when none came.
    std::string ReadLine(std::chrono::milliseconds timeout);

private:
    std::unique_ptr<test::ChildProcess> m_process;
};

} // namespace netns
