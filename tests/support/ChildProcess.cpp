/*
 * Runs a program as a child whose output comes back through a pipe and whose input is written
 * before the constructor returns. ReadLine and ReadAll both draw on m_buffer, which ReadMore
 * fills, so what one leaves the other finds. Wait, which Stop ends in, sets m_pid to -1 once the
 * child is reaped and keeps its result in m_status. RunToEnd joins the steps: start, read to the
 * end, then wait.
 */
#include "tests/support/ChildProcess.h"

#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <stdexcept>
#include <thread>

extern char** environ;

namespace test {

ChildProcess::ChildProcess(const std::vector<std::string>& args, bool mergeErrors,
                           const std::string& input) {
    // posix_spawnp takes pointers to writable characters, so argv points into this copy, which
    // stays unchanged until the call.
    std::vector<std::string> copy = args;
    std::vector<char*> argv;
    for (auto& a : copy) {
        argv.push_back(a.data());
    }
    argv.push_back(nullptr);
    int out[2], in[2];
    if (pipe(out) != 0 || pipe(in) != 0) {
        throw std::runtime_error("pipe");
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    if (mergeErrors) {
        posix_spawn_file_actions_adddup2(&actions, out[1], 2);
    }
    posix_spawn_file_actions_adddup2(&actions, in[0], 0);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    // The child must drop its copy of the input pipe's write end, or it would hold its own
    // standard input open and never see the end.
    posix_spawn_file_actions_addclose(&actions, in[1]);
    const int rc = posix_spawnp(&m_pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // The parent's write end has to go too: read in ReadMore returns 0 only when no process holds
    // one.
    close(out[1]);
    close(in[0]);
    m_output = out[0];
    // Small inputs only: the pipe holds them whole.
    if (!input.empty() && write(in[1], input.data(), input.size()) < 0) {
        close(in[1]);
        throw std::runtime_error("cannot write the input");
    }
    close(in[1]);
    if (rc != 0) {
        m_pid = -1;
        throw std::runtime_error("cannot start " + args[0]);
    }
}

ChildProcess::~ChildProcess() {
    // A reaped child has m_pid at -1, so a number the system may have given to another process is
    // not signalled.
    if (m_pid > 0) {
        kill(m_pid, SIGKILL);
        waitpid(m_pid, nullptr, 0);
    }
    if (m_output >= 0) {
        close(m_output);
    }
}

bool ChildProcess::ReadMore(std::chrono::steady_clock::time_point deadline) {
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                              deadline - std::chrono::steady_clock::now())
                              .count();
        if (left <= 0) {
            return false;
        }
        pollfd p{m_output, POLLIN, 0};
        // A wait that runs out or is interrupted goes round again, where the time left is worked
        // out anew.
        if (poll(&p, 1, static_cast<int>(left)) <= 0) {
            continue;
        }
        char chunk[4096];
        const ssize_t n = read(m_output, chunk, sizeof chunk);
        if (n <= 0) {
            return false;
        }
        m_buffer.append(chunk, static_cast<size_t>(n));
        return true;
    }
}

std::string ChildProcess::ReadLine(std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        const size_t newline = m_buffer.find('\n');
        if (newline != std::string::npos) {
            std::string line = m_buffer.substr(0, newline);
            m_buffer.erase(0, newline + 1);
            return line;
        }
        // A line cut off by the deadline stays in m_buffer for the next call. An empty printed
        // line returns "" as well.
        if (!ReadMore(deadline)) {
            return "";
        }
    }
}

std::string ChildProcess::ReadAll(std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (ReadMore(deadline)) {
    }
    std::string all;
    all.swap(m_buffer);
    return all;
}

int ChildProcess::Wait(std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (m_pid > 0) {
        int status = 0;
        if (waitpid(m_pid, &status, WNOHANG) == m_pid) {
            m_pid = -1;
            // A child ended by a signal has no exit code and counts as -1. Later calls return the
            // kept value.
            m_status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
            break;
        }
        if (std::chrono::steady_clock::now() > deadline) {
            kill(m_pid, SIGKILL);
            waitpid(m_pid, nullptr, 0);
            m_pid = -1;
            m_status = -1;
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return m_status;
}

int ChildProcess::Stop(int signal) {
    if (m_pid > 0) {
        kill(m_pid, signal);
    }
    return Wait(std::chrono::milliseconds(5000));
}

Finished RunToEnd(const std::vector<std::string>& args, std::chrono::milliseconds timeout,
                  const std::string& input) {
    ChildProcess child(args, true, input);
    Finished done;
    // Reading comes before waiting: a child with more output than the pipe holds would block in
    // its write and not end.
    done.output = child.ReadAll(timeout);
    done.status = child.Wait(std::chrono::milliseconds(1000));
    return done;
}

} // namespace test
