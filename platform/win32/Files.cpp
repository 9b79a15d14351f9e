#include "platform/Files.h"

#include <windows.h>

#include <fcntl.h>
#include <io.h>
#include <share.h>
#include <sys/stat.h>

#include <cerrno>
#include <vector>

std::FILE* OpenFile(const std::filesystem::path& path, FileOpen how, std::error_code& error) {
    struct Mode {
        int flags;
        const wchar_t* stdio;
    };
    // The folder's permissions make a file private on Windows: the user's profile is.
    static constexpr Mode kModes[] = {
        {_O_RDONLY, L"rb"},
        {_O_RDWR, L"r+b"},
        {_O_WRONLY | _O_CREAT | _O_EXCL, L"wb"},
        {_O_WRONLY | _O_CREAT | _O_EXCL, L"wb"},
        {_O_WRONLY | _O_CREAT | _O_APPEND, L"ab"},
    };
    const Mode& mode = kModes[static_cast<int>(how)];
    int fd = -1;
    if (how == FileOpen::Read) {
        // A file being read may still be removed meanwhile (the log's budget removes its oldest
        // files while a search reads them); it goes once the last reader closes it.
        HANDLE handle = CreateFileW(path.c_str(), GENERIC_READ,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (handle == INVALID_HANDLE_VALUE) {
            error = std::error_code(static_cast<int>(GetLastError()), std::system_category());
            return nullptr;
        }
        fd = _open_osfhandle(reinterpret_cast<intptr_t>(handle), _O_RDONLY | _O_BINARY);
        if (fd == -1) {
            error = std::error_code(errno, std::generic_category());
            CloseHandle(handle);
            return nullptr;
        }
    } else {
        const errno_t opened = _wsopen_s(&fd, path.c_str(), mode.flags | _O_BINARY | _O_NOINHERIT,
                                         _SH_DENYNO, _S_IREAD | _S_IWRITE);
        if (opened != 0) {
            error = std::error_code(opened, std::generic_category());
            return nullptr;
        }
    }
    std::FILE* file = _wfdopen(fd, mode.stdio);
    if (file == nullptr) {
        error = std::error_code(errno, std::generic_category());
        _close(fd);
        return nullptr;
    }
    error.clear();
    return file;
}

std::FILE* CreateFileLike(const std::filesystem::path& path, const std::filesystem::path& like,
                          std::error_code& error) {
    // The access the replaced file gives (a protected list stays as it is, an inherited one is
    // the folder's as the new file's would be); without one, the folder's.
    std::vector<BYTE> descriptor;
    DWORD needed = 0;
    GetFileSecurityW(like.c_str(), DACL_SECURITY_INFORMATION, nullptr, 0, &needed);
    if (needed > 0) {
        descriptor.resize(needed);
        if (!GetFileSecurityW(like.c_str(), DACL_SECURITY_INFORMATION, descriptor.data(), needed,
                              &needed)) {
            descriptor.clear();
        }
    }
    SECURITY_ATTRIBUTES attributes{sizeof attributes, descriptor.data(), FALSE};
    HANDLE handle = CreateFileW(
        path.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
        descriptor.empty() ? nullptr : &attributes, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        const DWORD code = GetLastError();
        error = code == ERROR_FILE_EXISTS || code == ERROR_ALREADY_EXISTS
                    ? std::make_error_code(std::errc::file_exists)
                    : std::error_code(static_cast<int>(code), std::system_category());
        return nullptr;
    }
    const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(handle), _O_WRONLY | _O_BINARY);
    if (fd == -1) {
        error = std::error_code(errno, std::generic_category());
        CloseHandle(handle);
        DeleteFileW(path.c_str());
        return nullptr;
    }
    std::FILE* file = _wfdopen(fd, L"wb");
    if (file == nullptr) {
        error = std::error_code(errno, std::generic_category());
        _close(fd);
        DeleteFileW(path.c_str());
        return nullptr;
    }
    error.clear();
    return file;
}

bool SeekFile(std::FILE* file, std::uint64_t offset) {
    return _fseeki64(file, static_cast<__int64>(offset), SEEK_SET) == 0;
}

bool MakePrivateFolder(const std::filesystem::path& folder, std::error_code& error) {
    // Under the user's profile a folder inherits the profile's access: the user's alone.
    std::filesystem::create_directories(folder, error);
    return !error;
}

bool TruncateFile(std::FILE* file, std::uint64_t size, std::error_code& error) {
    if (std::fflush(file) != 0) {
        error = std::error_code(errno, std::generic_category());
        return false;
    }
    const errno_t cut = _chsize_s(_fileno(file), static_cast<long long>(size));
    if (cut != 0 || _fseeki64(file, static_cast<long long>(size), SEEK_SET) != 0) {
        error = std::error_code(cut != 0 ? cut : errno, std::generic_category());
        return false;
    }
    error.clear();
    return true;
}

bool MoveIntoPlace(const std::filesystem::path& aside, const std::filesystem::path& target,
                   std::error_code& error) {
    // A file replaced keeps its own permissions and attributes, as ReplaceFileW gives them; a
    // new name takes the file as it is.
    if (GetFileAttributesW(target.c_str()) != INVALID_FILE_ATTRIBUTES &&
        ::ReplaceFileW(target.c_str(), aside.c_str(), nullptr, REPLACEFILE_IGNORE_MERGE_ERRORS,
                       nullptr, nullptr)) {
        error.clear();
        return true;
    }
    if (!MoveFileExW(aside.c_str(), target.c_str(),
                     MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        error = std::error_code(static_cast<int>(GetLastError()), std::system_category());
        return false;
    }
    error.clear();
    return true;
}
