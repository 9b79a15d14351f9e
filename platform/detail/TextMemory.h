// Storage for string characters. Long texts (a log of millions of lines) get mappings of their
// own where the system offers them, so that growing one moves pages instead of copying them.
#pragma once

#include <cstddef>

namespace detail {

// Resizes block (null for a new one) from oldBytes to newBytes, keeping its first
// min(oldBytes, newBytes) bytes; returns the block, or null when memory ran out (block is then
// untouched). A block is freed with a size of 0.
void* ResizeText(void* block, std::size_t oldBytes, std::size_t newBytes);

} // namespace detail
