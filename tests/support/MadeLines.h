// Lines made on demand, as a log of that many lines on disk gives them to the log control; and
// the time a call takes, for the tests that bound it.
#pragma once

#include "platform/LogLineSource.h"

#include <chrono>
#include <functional>
#include <utility>
#include <vector>

namespace test {

class MadeLines final : public CLogLineSource {
public:
    MadeLines(INT_PTR lines, std::function<CString(INT_PTR)> line)
        : m_lines(lines), m_line(std::move(line)) {}
    INT_PTR First() override { return 0; }
    // The last line is the empty one after the final line break.
    INT_PTR End() override { return m_lines + 1; }
    CString Notice() override { return CString(); }
    void GetLines(INT_PTR first, int count, std::vector<CString>& lines) override {
        for (INT_PTR i = first; i < first + count; ++i) {
            lines.push_back(i < m_lines ? m_line(i) : CString());
        }
    }

private:
    INT_PTR m_lines;
    std::function<CString(INT_PTR)> m_line;
};

inline double MillisecondsOf(const std::function<void()>& call) {
    const auto start = std::chrono::steady_clock::now();
    call();
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
        .count();
}

} // namespace test
