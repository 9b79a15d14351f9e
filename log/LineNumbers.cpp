#include "log/LineNumbers.h"

#include <charconv>
#include <cmath>

namespace {

using Bytes = std::span<const std::uint8_t>;

// ASCII alone, whatever the locale: a line reads the same on every machine.
bool IsDigit(std::uint8_t c) {
    return c >= '0' && c <= '9';
}

bool IsLetter(std::uint8_t c) {
    return (c | 0x20) >= 'a' && (c | 0x20) <= 'z';
}

bool IsNameStart(std::uint8_t c) {
    return IsLetter(c) || c == '_';
}

bool IsNamePart(std::uint8_t c) {
    return IsLetter(c) || IsDigit(c) || c == '_' || c == '.' || c == '-';
}

bool IsBlank(std::uint8_t c) {
    return c == ' ' || c == '\t';
}

void SkipBlanks(Bytes line, std::size_t& at) {
    while (at < line.size() && IsBlank(line[at])) {
        ++at;
    }
}

// A number at `at` ([+-]digits[.digits][e[+-]digits], or .digits), moved past; false when none
// stands there or it is no finite number.
bool ReadNumber(Bytes line, std::size_t& at, double& value) {
    std::size_t end = at;
    if (end < line.size() && (line[end] == '+' || line[end] == '-')) {
        ++end;
    }
    const std::size_t digits = end;
    while (end < line.size() && IsDigit(line[end])) {
        ++end;
    }
    bool any = end > digits;
    if (end < line.size() && line[end] == '.') {
        const std::size_t fraction = ++end;
        while (end < line.size() && IsDigit(line[end])) {
            ++end;
        }
        any = any || end > fraction;
    }
    if (!any) {
        return false;
    }
    if (end < line.size() && (line[end] == 'e' || line[end] == 'E')) {
        std::size_t exponent = end + 1;
        if (exponent < line.size() && (line[exponent] == '+' || line[exponent] == '-')) {
            ++exponent;
        }
        const std::size_t first = exponent;
        while (exponent < line.size() && IsDigit(line[exponent])) {
            ++exponent;
        }
        if (exponent > first) {
            end = exponent;
        }
    }
    // from_chars takes no leading plus.
    const std::size_t from = line[at] == '+' ? at + 1 : at;
    const char* begin = reinterpret_cast<const char*>(line.data()) + from;
    const char* stop = reinterpret_cast<const char*>(line.data()) + end;
    const auto [ptr, error] = std::from_chars(begin, stop, value);
    if (error != std::errc() || ptr != stop || !std::isfinite(value)) {
        return false;
    }
    at = end;
    return true;
}

// A number that stands alone: nothing of a word or another number right after it.
bool EndsHere(Bytes line, std::size_t at) {
    if (at == line.size()) {
        return true;
    }
    // A time of day (12:30) or a ratio is no number of its own.
    const bool joined = line[at] == ':' && at + 1 < line.size() && IsDigit(line[at + 1]);
    return !(IsLetter(line[at]) || IsDigit(line[at]) || line[at] == '_' || line[at] == '.' ||
             joined);
}

std::string NameAt(Bytes line, std::size_t from, std::size_t to) {
    return std::string(line.begin() + static_cast<std::ptrdiff_t>(from),
                       line.begin() + static_cast<std::ptrdiff_t>(to));
}

// name=value and name:value, anywhere in the line.
bool Pairs(Bytes line, std::vector<LineNumber>& out) {
    const std::size_t before = out.size();
    std::size_t at = 0;
    while (at < line.size()) {
        if (!IsNameStart(line[at]) || (at > 0 && IsNamePart(line[at - 1]))) {
            ++at;
            continue;
        }
        const std::size_t start = at;
        while (at < line.size() && IsNamePart(line[at])) {
            ++at;
        }
        const std::size_t nameEnd = at;
        std::size_t next = at;
        SkipBlanks(line, next);
        if (next >= line.size() || (line[next] != '=' && line[next] != ':')) {
            continue;
        }
        ++next;
        SkipBlanks(line, next);
        double value = 0;
        if (ReadNumber(line, next, value) && EndsHere(line, next)) {
            out.push_back({NameAt(line, start, nameEnd), value});
            at = next;
        }
    }
    return out.size() > before;
}

// The whole line as numbers apart (commas, semicolons, blanks), by position.
bool Plain(Bytes line, std::vector<LineNumber>& out) {
    std::vector<LineNumber> found;
    std::size_t at = 0;
    SkipBlanks(line, at);
    while (at < line.size()) {
        double value = 0;
        if (!ReadNumber(line, at, value)) {
            return false;
        }
        found.push_back({std::to_string(found.size() + 1), value});
        SkipBlanks(line, at);
        if (at < line.size() && (line[at] == ',' || line[at] == ';')) {
            ++at;
            SkipBlanks(line, at);
            if (at == line.size()) {
                return false;
            }
        } else if (at < line.size() && !IsBlank(line[at - 1])) {
            return false;
        }
    }
    out.insert(out.end(), found.begin(), found.end());
    return !found.empty();
}

// The whole line as names each followed by a number: "temperature 21.5", "rpm 1200 load 0.4".
bool NamedNumbers(Bytes line, std::vector<LineNumber>& out) {
    std::vector<LineNumber> found;
    std::size_t at = 0;
    SkipBlanks(line, at);
    while (at < line.size()) {
        if (!IsNameStart(line[at])) {
            return false;
        }
        const std::size_t start = at;
        while (at < line.size() && IsNamePart(line[at])) {
            ++at;
        }
        const std::size_t nameEnd = at;
        SkipBlanks(line, at);
        if (at == nameEnd) {
            return false;
        }
        double value = 0;
        if (!ReadNumber(line, at, value) || !EndsHere(line, at)) {
            return false;
        }
        found.push_back({NameAt(line, start, nameEnd), value});
        SkipBlanks(line, at);
    }
    out.insert(out.end(), found.begin(), found.end());
    return !found.empty();
}

} // namespace

void NumbersOfLine(std::span<const std::uint8_t> line, std::vector<LineNumber>& out) {
    // The line ends at its line break, as devices end their reports.
    std::size_t end = line.size();
    while (end > 0 && (line[end - 1] == '\r' || line[end - 1] == '\n' || IsBlank(line[end - 1]))) {
        --end;
    }
    const Bytes text = line.first(end);
    if (Pairs(text, out)) {
        return;
    }
    if (Plain(text, out)) {
        return;
    }
    NamedNumbers(text, out);
}
