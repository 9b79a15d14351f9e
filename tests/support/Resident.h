// The memory a process holds, for the tests and benchmarks that measure it (Linux).
#pragma once

#include <cstdio>

namespace test {

// Resident memory of this process in KiB (/proc/self/statm), 0 when unknown.
inline long ResidentKiB() {
    long pages = 0, resident = 0;
    if (FILE* f = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2) {
            resident = 0;
        }
        std::fclose(f);
    }
    return resident * 4;
}

} // namespace test
