#include "platform/detail/TextMemory.h"

#include <cstdlib>
#include <cstring>
#include <sys/mman.h>

namespace detail {
namespace {
// From here on a text lives in a mapping of its own and grows with mremap.
constexpr std::size_t kMappedFrom = 1 << 20;
} // namespace

void* ResizeText(void* block, std::size_t oldBytes, std::size_t newBytes) {
    const bool wasMapped = block != nullptr && oldBytes >= kMappedFrom;
    const bool mapped = newBytes >= kMappedFrom;
    if (newBytes == 0) {
        if (wasMapped) {
            munmap(block, oldBytes);
        } else {
            std::free(block);
        }
        return nullptr;
    }
    if (!mapped && !wasMapped) {
        return std::realloc(block, newBytes);
    }
    if (mapped && wasMapped) {
        void* moved = mremap(block, oldBytes, newBytes, MREMAP_MAYMOVE);
        return moved == MAP_FAILED ? nullptr : moved;
    }
    // Crossing the threshold: copy once into the other kind of storage.
    void* fresh =
        mapped ? mmap(nullptr, newBytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0)
               : std::malloc(newBytes);
    if (fresh == MAP_FAILED || fresh == nullptr) {
        return nullptr;
    }
    if (block != nullptr) {
        std::memcpy(fresh, block, oldBytes < newBytes ? oldBytes : newBytes);
        ResizeText(block, oldBytes, 0);
    }
    return fresh;
}

} // namespace detail
