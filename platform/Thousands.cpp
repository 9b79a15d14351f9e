/*
 * Groups a number's decimal digits in threes, inserting commas from the right.
 */
#include "platform/Thousands.h"

std::string GroupedThousands(std::uint64_t number) {
    std::string digits = std::to_string(number);
    // 1234567 has 7 digits: commas go in at 4, then 1.
    for (int at = static_cast<int>(digits.size()) - 3; at > 0; at -= 3) {
        digits.insert(static_cast<std::size_t>(at), ",");
    }
    return digits;
}
