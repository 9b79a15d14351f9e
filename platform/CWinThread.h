// Worker threads of the framework.
#pragma once

#include "platform/Types.h"

#ifndef _WIN32
inline constexpr int THREAD_PRIORITY_NORMAL = 0;
inline constexpr int THREAD_PRIORITY_BELOW_NORMAL = -1;
inline constexpr int THREAD_PRIORITY_ABOVE_NORMAL = 1;
inline constexpr DWORD CREATE_SUSPENDED = 0x4;
struct SECURITY_ATTRIBUTES;
using LPSECURITY_ATTRIBUTES = SECURITY_ATTRIBUTES*;

// Suspends the calling thread for at least the given number of milliseconds.
void Sleep(DWORD milliseconds);
#endif

using AFX_THREADPROC = UINT (*)(LPVOID parameter);

// A running worker thread. The framework owns the object and deletes it when the thread ends,
// so a pointer to it must not be used once the thread may have finished.
class CWinThread {
public:
    CWinThread(const CWinThread&) = delete;
    CWinThread& operator=(const CWinThread&) = delete;

    AFX_THREADPROC m_pfnThreadProc;
    LPVOID m_pThreadParams;
    int m_nPriority;

private:
    friend CWinThread* AfxBeginThread(AFX_THREADPROC, LPVOID, int, UINT, DWORD,
                                      LPSECURITY_ATTRIBUTES);
    CWinThread(AFX_THREADPROC proc, LPVOID params, int priority)
        : m_pfnThreadProc(proc), m_pThreadParams(params), m_nPriority(priority) {}
    ~CWinThread() = default;
    static void Run(CWinThread* thread);
};

// Starts proc(parameter) on a new thread and returns its thread object, or null when the thread
// could not be started. CREATE_SUSPENDED is not supported: the thread always runs at once.
CWinThread* AfxBeginThread(AFX_THREADPROC proc, LPVOID parameter,
                           int priority = THREAD_PRIORITY_NORMAL, UINT stackSize = 0,
                           DWORD createFlags = 0, LPSECURITY_ATTRIBUTES security = nullptr);

namespace platform_testing {
// Makes the next AfxBeginThread fail as if the system had no room for another thread.
void FailNextThreadStart();
} // namespace platform_testing
