/*
 * Finds the current user's log folder, pushes a log file's buffered bytes through to the disk and
 * gives the process id, using the shell, the C runtime and Win32.
 */
#include "platform/LogFiles.h"

#include <windows.h>

#include <io.h>
#include <shlobj.h>

#include <cerrno>

std::filesystem::path UserLogFolder() {
    PWSTR local = nullptr;
    std::filesystem::path folder;
    if (SUCCEEDED(SHGetKnownFolderPath(FOLDERID_LocalAppData, 0, nullptr, &local))) {
        folder = std::filesystem::path(local) / L"Pelko" / L"Logs";
    }
    // Runs on failure too; CoTaskMemFree accepts null.
    CoTaskMemFree(local);
    return folder;
}

bool SyncFileToDisk(std::FILE* file) {
    if (std::fflush(file) != 0) {
        return false;
    }
    const auto handle = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(file)));
    if (handle == INVALID_HANDLE_VALUE || !FlushFileBuffers(handle)) {
        // FlushFileBuffers doesn't set errno, unlike fflush above.
        errno = EIO;
        return false;
    }
    return true;
}

unsigned long CurrentProcessNumber() {
    return GetCurrentProcessId();
}
