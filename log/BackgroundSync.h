// Writes a capture through to the disk on a thread of its own: a disk can take tens of
// milliseconds to confirm, and the window's thread must not wait on it. Requests that come while
// one runs make one more.
#pragma once

#include <condition_variable>
#include <mutex>
#include <thread>

namespace pelko_log {

class CaptureWriter;

class BackgroundSync {
public:
    BackgroundSync() = default;
    ~BackgroundSync();
    BackgroundSync(const BackgroundSync&) = delete;
    BackgroundSync& operator=(const BackgroundSync&) = delete;

    // What the writer has handed to the system goes through to the disk soon. The writer stays
    // open until Wait().
    void Request(CaptureWriter& writer);
    // Until nothing is wanted or running: before the writer closes.
    void Wait();
    // The first failure since the last call (an errno value), or 0.
    int TakeError();

private:
    void Run();

    std::mutex m_lock;
    std::condition_variable m_changed;
    CaptureWriter* m_writer = nullptr; // wanted
    bool m_running = false;
    bool m_stop = false;
    int m_error = 0;
    std::thread m_thread;
};

} // namespace pelko_log
