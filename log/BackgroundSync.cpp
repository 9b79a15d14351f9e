/*
 * Syncs a capture to disk on one thread, started at the first request and joined by the
 * destructor. Request puts the writer into a single slot; Run empties the slot, syncs with m_lock
 * released and keeps the first error until TakeError. Waiters of different kinds share one
 * condition variable, so changes go out with notify_all.
 */
#include "log/BackgroundSync.h"

#include "log/CaptureWriter.h"

namespace pelko_log {

BackgroundSync::~BackgroundSync() {
    {
        std::lock_guard<std::mutex> hold(m_lock);
        m_stop = true;
    }
    m_changed.notify_all();
    if (m_thread.joinable()) {
        m_thread.join();
    }
}

void BackgroundSync::Request(CaptureWriter& writer) {
    {
        std::lock_guard<std::mutex> hold(m_lock);
        m_writer = &writer;
        if (!m_thread.joinable()) {
            m_thread = std::thread([this] { Run(); });
        }
    }
    m_changed.notify_all();
}

void BackgroundSync::Wait() {
    std::unique_lock<std::mutex> hold(m_lock);
    m_changed.wait(hold, [this] { return m_writer == nullptr && !m_running; });
}

int BackgroundSync::TakeError() {
    std::lock_guard<std::mutex> hold(m_lock);
    const int error = m_error;
    m_error = 0;
    return error;
}

void BackgroundSync::Run() {
    std::unique_lock<std::mutex> hold(m_lock);
    for (;;) {
        m_changed.wait(hold, [this] { return m_writer != nullptr || m_stop; });
        // A request still pending at the stop is synced first; the thread ends on the next pass.
        if (m_writer == nullptr) {
            return; // stopped with nothing wanted
        }
        CaptureWriter* writer = m_writer;
        m_writer = nullptr;
        m_running = true;
        hold.unlock();
        const int error = writer->SyncToDisk();
        hold.lock();
        m_running = false;
        if (error != 0 && m_error == 0) {
            m_error = error;
        }
        m_changed.notify_all();
    }
}

} // namespace pelko_log
