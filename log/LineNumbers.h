// The numbers a device's line reports, as series for a graph: name=value and name:value pairs
// by name ("temperature=21.5", "rpm:1200"), a line of a name and a number ("temperature 21.5",
// "rpm 1200 load 0.4"), and a line of plain numbers by position ("12,40,7" and "12 40 7" give
// series 1, 2 and 3). Numbers take a sign, a decimal point and an exponent; a decimal comma is
// a separator, as a list's comma is ("21,5" is 21 and 5).
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

struct LineNumber {
    std::string name; // the pair's name, or "1", "2"... by position
    double value = 0;

    bool operator==(const LineNumber&) const = default;
};

// Appends the numbers of a line (a payload's bytes, read as ISO-8859-1) to out; none when the
// line is text without numbers in one of those forms.
void NumbersOfLine(std::span<const std::uint8_t> line, std::vector<LineNumber>& out);
