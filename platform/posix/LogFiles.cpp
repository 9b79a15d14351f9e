/*
 * Finds the user's log folder, forces written files to disk and tells the process number.
 */
#include "platform/LogFiles.h"

#include <cstdlib>

#include <unistd.h>

std::filesystem::path UserLogFolder() {
    const char* cache = std::getenv("XDG_CACHE_HOME");
    // Only an absolute folder counts; a relative one is taken as unset.
    if (cache != nullptr && cache[0] == '/') {
        return std::filesystem::path(cache) / "pelko";
    }
    const char* home = std::getenv("HOME");
    if (home != nullptr && home[0] == '/') {
        return std::filesystem::path(home) / ".cache" / "pelko";
    }
    // Neither variable is absolute: an empty path.
    return {};
}

bool SyncFileToDisk(std::FILE* file) {
    // fsync covers only what stdio has handed to the system, hence the flush first.
    return std::fflush(file) == 0 && fsync(fileno(file)) == 0;
}

unsigned long CurrentProcessNumber() {
    return static_cast<unsigned long>(getpid());
}
