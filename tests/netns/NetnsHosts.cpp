/*
 * Turns the environment prepared for the namespace tests into host lists and runs simulators on
 * those hosts as child processes. Host lists and the terminal address come back empty when their
 * variable is unset, so the tests can report it, whereas a missing simulator path throws. A
 * Simulator counts as constructed only once its child has said that it listens, so a probe sent
 * afterwards finds it ready.
 */
#include "tests/netns/NetnsHosts.h"

#include <arpa/inet.h>

#include <cstdlib>
#include <stdexcept>

namespace netns {

namespace {

std::vector<Host> HostsOf(const char* variable) {
    std::vector<Host> hosts;
    const char* list = std::getenv(variable);
    std::string text = list != nullptr ? list : "";
    size_t start = 0;
    while (start < text.size()) {
        size_t comma = text.find(',', start);
        if (comma == std::string::npos) {
            comma = text.size();
        }
        const std::string item = text.substr(start, comma - start);
        const size_t equals = item.find('=');
        hosts.push_back({item.substr(0, equals), item.substr(equals + 1)});
        start = comma + 1;
    }
    return hosts;
}

} // namespace

std::vector<Host> DeviceHosts() {
    return HostsOf("PELKO_NETNS_DEVICES");
}

std::vector<Host> SecondNetworkHosts() {
    return HostsOf("PELKO_NETNS_DEVICES2");
}

std::string TerminalAddress() {
    const char* address = std::getenv("PELKO_NETNS_TERMINAL");
    return address != nullptr ? address : "";
}

// Text that isn't a dotted address gives INADDR_NONE.
unsigned long NetworkOrder(const std::string& dotted) {
    return inet_addr(dotted.c_str());
}

Simulator::Simulator(const Host& host, const std::vector<std::string>& arguments) {
    const char* simulator = std::getenv("PELKO_SIMULATOR");
    if (simulator == nullptr) {
        throw std::runtime_error("PELKO_SIMULATOR is not set");
    }
    std::vector<std::string> args;
    if (!host.ns.empty()) {
        args = {"ip", "netns", "exec", host.ns, simulator, "--bind", "0.0.0.0"};
    } else {
        args = {simulator, "--bind", host.address};
    }
    args.insert(args.end(), {"--verbose", "--seconds", "60"});
    args.insert(args.end(), arguments.begin(), arguments.end());
    m_process = std::make_unique<test::ChildProcess>(args);
    // It is ready once it says where it listens.
    if (ReadLine(std::chrono::milliseconds(5000)).rfind("listening", 0) != 0) {
        throw std::runtime_error("the simulator did not start");
    }
}

int Simulator::Stop() {
    return m_process->Stop();
}

Simulator::~Simulator() = default;

std::string Simulator::ReadLine(std::chrono::milliseconds timeout) {
    return m_process->ReadLine(timeout);
}

} // namespace netns
