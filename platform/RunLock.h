// A mark that a run of the program is alive: a lock on a file of the run's own, which the system
// drops when the process ends, however it ends. Another run that finds the lock held leaves the
// run's files alone.
#pragma once

#include <cstdint>
#include <filesystem>
#include <system_error>

class CRunLock {
public:
    CRunLock() = default;
    // Released: the file goes.
    ~CRunLock();
    CRunLock(const CRunLock&) = delete;
    CRunLock& operator=(const CRunLock&) = delete;

    // Makes the file (the user's alone) and holds its lock; false, with error, when it could not
    // (file_exists: the name is taken).
    bool Hold(const std::filesystem::path& file, std::error_code& error);
    void Release();
    // Drops the lock and leaves the file, as a run that dies does: the run's files that stay are
    // then known as its leftovers.
    void Leave();

    // Whether a live run holds the lock of this file; a missing file is held by none.
    static bool IsHeld(const std::filesystem::path& file);
    // Removes the file when no live run holds its lock, while this holds it: a run that has just
    // made it and not yet locked it finds it gone, and makes it again.
    static void RemoveIfStale(const std::filesystem::path& file);

private:
    static constexpr std::intptr_t kNone = -1;
    std::intptr_t m_handle = kNone; // a descriptor on Linux, a handle on Windows
    std::filesystem::path m_file;
};
