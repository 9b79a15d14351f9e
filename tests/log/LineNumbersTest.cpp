// The numbers of devices' lines as a graph's series: a table of lines and what they give.
#include "log/LineNumbers.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

std::vector<LineNumber> Numbers(const std::string& text) {
    std::vector<LineNumber> out;
    NumbersOfLine({reinterpret_cast<const std::uint8_t*>(text.data()), text.size()}, out);
    return out;
}

TEST(LineNumbers, ALineGivesItsPairsItsNamedNumbersOrItsPlainNumbers) {
    struct Row {
        const char* line;
        std::vector<LineNumber> numbers;
    };
    const Row rows[] = {
        {"temperature=21.5", {{"temperature", 21.5}}},
        {"rpm:1200", {{"rpm", 1200}}},
        {"rpm: 1200 load = 0.42\r\n", {{"rpm", 1200}, {"load", 0.42}}},
        {"status ok, temp=-3.5e2 hum:+40", {{"temp", -350}, {"hum", 40}}},
        {"a=1,b=2;c=.5", {{"a", 1}, {"b", 2}, {"c", 0.5}}},
        {"temperature 21.5", {{"temperature", 21.5}}},
        {"rpm 1200 load 0.4", {{"rpm", 1200}, {"load", 0.4}}},
        {"12,40,7", {{"1", 12}, {"2", 40}, {"3", 7}}},
        {"12 40 7", {{"1", 12}, {"2", 40}, {"3", 7}}},
        {" -1.5e3 ; 2E-2\t3 ", {{"1", -1500}, {"2", 0.02}, {"3", 3}}},
        // A decimal comma separates, as a list's comma does.
        {"21,5", {{"1", 21}, {"2", 5}}},
        {"temp=21,5", {{"temp", 21}}},
        // Text without numbers in those forms gives nothing.
        {"hello world", {}},
        {"OK\r\n", {}},
        {"", {}},
        {"12,", {}},
        {"12-40", {}},
        {"ip=10.0.0.1 at=12:30 mask=0xFF", {}},
        {"version 1.2.3", {}},
        {"error 5 at line", {}},
        {"x=1e999", {}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.line);
        EXPECT_EQ(Numbers(row.line), row.numbers);
    }
}

} // namespace
