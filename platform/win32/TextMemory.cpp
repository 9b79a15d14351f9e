#include "platform/detail/TextMemory.h"

#include <cstdlib>

namespace detail {

// The C library's realloc serves where no mappings are used.
void* ResizeText(void* block, std::size_t, std::size_t newBytes) {
    if (newBytes == 0) {
        std::free(block);
        return nullptr;
    }
    return std::realloc(block, newBytes);
}

} // namespace detail
