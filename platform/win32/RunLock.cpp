#include "platform/RunLock.h"

#include <windows.h>

CRunLock::~CRunLock() {
    Release();
}

bool CRunLock::Hold(const std::filesystem::path& file, std::error_code& error) {
    Release();
    // Without FILE_SHARE_DELETE: no other run removes it while it is held.
    const HANDLE handle =
        CreateFileW(file.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                    nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        const DWORD failure = GetLastError();
        error = failure == ERROR_FILE_EXISTS
                    ? std::make_error_code(std::errc::file_exists)
                    : std::error_code(static_cast<int>(failure), std::system_category());
        return false;
    }
    OVERLAPPED at{};
    if (!LockFileEx(handle, LOCKFILE_EXCLUSIVE_LOCK, 0, 1, 0, &at)) {
        error = {static_cast<int>(GetLastError()), std::system_category()};
        CloseHandle(handle);
        return false;
    }
    m_handle = reinterpret_cast<std::intptr_t>(handle);
    m_file = file;
    error.clear();
    return true;
}

void CRunLock::Release() {
    if (m_handle == kNone) {
        return;
    }
    CloseHandle(reinterpret_cast<HANDLE>(m_handle));
    m_handle = kNone;
    DeleteFileW(m_file.c_str());
}

void CRunLock::Leave() {
    if (m_handle == kNone) {
        return;
    }
    CloseHandle(reinterpret_cast<HANDLE>(m_handle));
    m_handle = kNone;
}

void CRunLock::RemoveIfStale(const std::filesystem::path& file) {
    // A live run holds its file open without FILE_SHARE_DELETE: the system refuses to remove it.
    if (!IsHeld(file)) {
        DeleteFileW(file.c_str());
    }
}

bool CRunLock::IsHeld(const std::filesystem::path& file) {
    const HANDLE handle = CreateFileW(file.c_str(), GENERIC_READ,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                      nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        // Open elsewhere without sharing, or refused for another reason: a live run may have it.
        // Only a file that is missing is no run's.
        const DWORD failure = GetLastError();
        return failure != ERROR_FILE_NOT_FOUND && failure != ERROR_PATH_NOT_FOUND;
    }
    OVERLAPPED at{};
    const bool held =
        !LockFileEx(handle, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &at);
    CloseHandle(handle); // drops the lock, if this took it
    return held;
}
