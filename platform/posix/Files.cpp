#include "platform/Files.h"

#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

std::error_code LastError() {
    return {errno, std::generic_category()};
}

// The folder's entries (a rename, a new file) through to the disk.
bool SyncFolder(const std::filesystem::path& folder) {
    const int fd = open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        return false;
    }
    const bool synced = fsync(fd) == 0;
    close(fd);
    return synced;
}

} // namespace

std::FILE* OpenFile(const std::filesystem::path& path, FileOpen how, std::error_code& error) {
    struct Mode {
        int flags;
        mode_t permissions;
        const char* stdio;
    };
    static constexpr Mode kModes[] = {
        {O_RDONLY, 0, "rb"},
        {O_RDWR, 0, "r+b"},
        {O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW, 0600, "wb"},
        {O_WRONLY | O_CREAT | O_EXCL, 0666, "wb"},
        {O_WRONLY | O_CREAT | O_APPEND, 0666, "ab"},
    };
    const Mode& mode = kModes[static_cast<int>(how)];
    int fd;
    do {
        fd = open(path.c_str(), mode.flags | O_CLOEXEC, mode.permissions);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        error = LastError();
        return nullptr;
    }
    std::FILE* file = fdopen(fd, mode.stdio);
    if (file == nullptr) {
        error = LastError();
        close(fd);
        return nullptr;
    }
    error.clear();
    return file;
}

std::FILE* CreateFileLike(const std::filesystem::path& path, const std::filesystem::path& like,
                          std::error_code& error) {
    struct stat model {};
    const bool replacing = stat(like.c_str(), &model) == 0;
    // The user's alone until it has the group and permissions of the file it replaces: never
    // wider, not even for a moment.
    int fd;
    do {
        fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                  replacing ? 0600 : 0666);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        error = LastError();
        return nullptr;
    }
    if (replacing) {
        // In a group the user is not in, the group's permissions would be another group's.
        const bool grouped = fchown(fd, static_cast<uid_t>(-1), model.st_gid) == 0;
        // Writable by its owner while it is written (a PNG is written through its name again),
        // whatever the file it replaces allows: its own permissions come as it takes the name.
        if (fchmod(fd, (model.st_mode & (grouped ? 0777 : 0707)) | S_IWUSR) != 0) {
            errno = 0; // the user's alone, then, until it takes its name
        }
    }
    std::FILE* file = fdopen(fd, "wb");
    if (file == nullptr) {
        error = LastError();
        close(fd);
        unlink(path.c_str());
        return nullptr;
    }
    error.clear();
    return file;
}

bool SeekFile(std::FILE* file, std::uint64_t offset) {
    return fseeko(file, static_cast<off_t>(offset), SEEK_SET) == 0;
}

bool MakePrivateFolder(const std::filesystem::path& folder, std::error_code& error) {
    std::filesystem::create_directories(folder.parent_path(), error);
    if (error) {
        return false;
    }
    if (mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
        error = LastError();
        return false;
    }
    // A folder made by an earlier version, with the umask's mode, is made private too; a link or
    // a file of that name is refused.
    struct stat status {};
    if (lstat(folder.c_str(), &status) != 0) {
        error = LastError();
        return false;
    }
    if (!S_ISDIR(status.st_mode)) {
        error = std::make_error_code(std::errc::not_a_directory);
        return false;
    }
    // Another user's folder is never the user's alone.
    if (status.st_uid != geteuid()) {
        error = std::make_error_code(std::errc::permission_denied);
        return false;
    }
    if ((status.st_mode & 077) != 0 && chmod(folder.c_str(), 0700) != 0) {
        error = LastError();
        return false;
    }
    error.clear();
    return true;
}

bool TruncateFile(std::FILE* file, std::uint64_t size, std::error_code& error) {
    if (std::fflush(file) != 0 || ftruncate(fileno(file), static_cast<off_t>(size)) != 0 ||
        fseeko(file, static_cast<off_t>(size), SEEK_SET) != 0) {
        error = LastError();
        return false;
    }
    error.clear();
    return true;
}

bool MoveIntoPlace(const std::filesystem::path& aside, const std::filesystem::path& target,
                   std::error_code& error) {
    struct stat replaced {};
    if (stat(target.c_str(), &replaced) == 0) {
        // The replaced file's group where the user may set it, then its permissions (a change
        // of group would clear set-id bits given before).
        if (chown(aside.c_str(), static_cast<uid_t>(-1), replaced.st_gid) != 0) {
            errno = 0; // a group the user is not in: the user's own stays
        }
        if (chmod(aside.c_str(), replaced.st_mode & 07777) != 0) {
            error = LastError();
            return false;
        }
    }
    if (rename(aside.c_str(), target.c_str()) != 0) {
        error = LastError();
        return false;
    }
    if (!SyncFolder(target.parent_path())) {
        error = LastError();
        return false;
    }
    error.clear();
    return true;
}
