// A count as Pelko writes one, its thousands set apart by commas: 1,234,567.
#pragma once

#include <cstdint>
#include <string>

std::string GroupedThousands(std::uint64_t number);
