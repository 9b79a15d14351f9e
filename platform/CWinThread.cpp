/*
 * Runs each worker on a detached std::thread. Once started, the new thread owns its CWinThread:
 * Run calls the procedure, ignores its result and deletes the object.
 */
#include "platform/CWinThread.h"

#include <atomic>
#include <chrono>
#include <new>
#include <system_error>
#include <thread>

namespace {
std::atomic<bool> g_failNextStart{false};
}

void platform_testing::FailNextThreadStart() {
    g_failNextStart = true;
}

#ifndef _WIN32
void Sleep(DWORD milliseconds) {
    std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}
#endif

void CWinThread::Run(CWinThread* thread) {
    thread->m_pfnThreadProc(thread->m_pThreadParams);
    delete thread;
}

CWinThread* AfxBeginThread(AFX_THREADPROC proc, LPVOID parameter, int priority, UINT /*stackSize*/,
                           DWORD /*createFlags*/, LPSECURITY_ATTRIBUTES /*security*/) {
    // Every priority runs as normal: raising one needs privileges a desktop user lacks.
    if (g_failNextStart.exchange(false)) {
        return nullptr;
    }
    CWinThread* thread = new (std::nothrow) CWinThread(proc, parameter, priority);
    if (thread == nullptr) {
        return nullptr;
    }
    try {
        std::thread(&CWinThread::Run, thread).detach();
    } catch (const std::system_error&) {
        // Run never began, so the object still belongs to this function.
        delete thread;
        return nullptr;
    }
    return thread;
}
