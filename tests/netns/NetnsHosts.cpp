#include "tests/netns/NetnsHosts.h"

#include <arpa/inet.h>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <poll.h>
#include <spawn.h>
#include <stdexcept>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace netns {

std::vector<Host> DeviceHosts() {
    std::vector<Host> hosts;
    const char* list = std::getenv("PELKO_NETNS_DEVICES");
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

std::string TerminalAddress() {
    const char* address = std::getenv("PELKO_NETNS_TERMINAL");
    return address != nullptr ? address : "";
}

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
    std::vector<char*> argv;
    for (auto& a : args) {
        argv.push_back(a.data());
    }
    argv.push_back(nullptr);
    int fds[2];
    if (pipe(fds) != 0) {
        throw std::runtime_error("pipe");
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    const int rc = posix_spawnp(&m_pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(fds[1]);
    m_output = fds[0];
    if (rc != 0) {
        throw std::runtime_error("cannot start the simulator");
    }
    // It is ready once it says where it listens.
    if (ReadLine(std::chrono::milliseconds(5000)).rfind("listening", 0) != 0) {
        throw std::runtime_error("the simulator did not start");
    }
}

int Simulator::Stop() {
    int status = -1;
    if (m_pid > 0) {
        kill(m_pid, SIGTERM);
        waitpid(m_pid, &status, 0);
        m_pid = -1;
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

Simulator::~Simulator() {
    Stop();
    if (m_output >= 0) {
        close(m_output);
    }
}

std::string Simulator::ReadLine(std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        const size_t newline = m_buffer.find('\n');
        if (newline != std::string::npos) {
            std::string line = m_buffer.substr(0, newline);
            m_buffer.erase(0, newline + 1);
            return line;
        }
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                              deadline - std::chrono::steady_clock::now())
                              .count();
        if (left <= 0) {
            return "";
        }
        pollfd p{m_output, POLLIN, 0};
        if (poll(&p, 1, static_cast<int>(left)) <= 0) {
            continue;
        }
        char chunk[512];
        const ssize_t n = read(m_output, chunk, sizeof chunk);
        if (n <= 0) {
            return "";
        }
        m_buffer.append(chunk, static_cast<size_t>(n));
    }
}

} // namespace netns
