// A program started by a test, its output read line by line (POSIX only).
#pragma once

#include <chrono>
#include <string>
#include <vector>

namespace test {

class ChildProcess {
public:
    // Starts args[0] (looked up on the PATH) with standard output, and standard error too when
    // mergeErrors, going to this object; standard input is empty unless input is given.
    explicit ChildProcess(const std::vector<std::string>& args, bool mergeErrors = false,
                          const std::string& input = "");
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    // The next line it prints within timeout, or "" when none came.
    std::string ReadLine(std::chrono::milliseconds timeout);
    // Everything it prints until it ends (bounded by timeout; then it is killed).
    std::string ReadAll(std::chrono::milliseconds timeout);
    // Waits for its end (killing it after timeout); its exit status, -1 when killed.
    int Wait(std::chrono::milliseconds timeout);
    // Stops it with a signal (SIGTERM unless told; SIGINT is Ctrl+C); its exit status.
    int Stop(int signal = 15);

private:
    // Reads what the child printed into m_buffer; false at its end or at the deadline.
    bool ReadMore(std::chrono::steady_clock::time_point deadline);

    int m_pid = -1;
    int m_output = -1;
    int m_status = -1;
    std::string m_buffer;
};

// Runs a command to its end (at most timeout): what it printed, standard error included, and
// its exit status.
struct Finished {
    std::string output;
    int status;
};
Finished RunToEnd(const std::vector<std::string>& args,
                  std::chrono::milliseconds timeout = std::chrono::milliseconds(10000),
                  const std::string& input = "");

} // namespace test
