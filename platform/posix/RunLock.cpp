#include "platform/RunLock.h"

#include <cerrno>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

CRunLock::~CRunLock() {
    Release();
}

bool CRunLock::Hold(const std::filesystem::path& file, std::error_code& error) {
    Release();
    // Another run may remove the file as stale between its making and its lock: the lock counts
    // only on the file that still has the name.
    for (int attempt = 0; attempt < 8; ++attempt) {
        const int fd = open(file.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd < 0) {
            error = {errno, std::generic_category()};
            return false;
        }
        int locked;
        do {
            locked = flock(fd, LOCK_EX);
        } while (locked != 0 && errno == EINTR);
        struct stat held {
        }, named{};
        if (locked == 0 && fstat(fd, &held) == 0 && stat(file.c_str(), &named) == 0 &&
            held.st_dev == named.st_dev && held.st_ino == named.st_ino) {
            m_handle = fd;
            m_file = file;
            error.clear();
            return true;
        }
        const int failure = locked != 0 ? errno : 0;
        close(fd);
        if (failure != 0) {
            error = {failure, std::generic_category()};
            return false;
        }
    }
    error = std::make_error_code(std::errc::resource_unavailable_try_again);
    return false;
}

void CRunLock::Release() {
    if (m_handle == kNone) {
        return;
    }
    // Removed while held: no other run takes it for stale meanwhile.
    unlink(m_file.c_str());
    close(static_cast<int>(m_handle));
    m_handle = kNone;
}

void CRunLock::Leave() {
    if (m_handle == kNone) {
        return;
    }
    close(static_cast<int>(m_handle));
    m_handle = kNone;
}

void CRunLock::RemoveIfStale(const std::filesystem::path& file) {
    // For writing: over NFS a lock is taken only on a file open for writing.
    const int fd = open(file.c_str(), O_RDWR | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        return;
    }
    // The name may have gone since it was opened and been made again by a new run: only the
    // file this has locked goes. While this holds it, no other run removes it.
    struct stat locked {
    }, named{};
    if (flock(fd, LOCK_EX | LOCK_NB) == 0 && fstat(fd, &locked) == 0 &&
        lstat(file.c_str(), &named) == 0 && locked.st_dev == named.st_dev &&
        locked.st_ino == named.st_ino) {
        unlink(file.c_str());
    }
    close(fd);
}

bool CRunLock::IsHeld(const std::filesystem::path& file) {
    // For writing: over NFS a lock is taken only on a file open for writing. A file this cannot
    // open or lock may be a live run's: only one that is missing, or locked here, is no run's.
    const int fd = open(file.c_str(), O_RDWR | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        return errno != ENOENT && errno != ENOTDIR;
    }
    int locked;
    do {
        locked = flock(fd, LOCK_EX | LOCK_NB);
    } while (locked != 0 && errno == EINTR);
    close(fd); // drops the lock, if this took it
    return locked != 0;
}
