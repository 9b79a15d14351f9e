// The series a graph control draws when they live elsewhere (a log on disk): asked for as what
// each column of the view holds, and as the messages themselves once few are in view, as the
// log control asks a line source for the lines it draws.
#pragma once

#include "platform/CString.h"
#include "platform/Types.h"
#include "platform/WinUser.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <utility>
#include <vector>

// What a stretch of time holds of a series: how many values, the least, the most and their sum.
struct GraphColumn {
    std::uint64_t count = 0;
    double least = std::numeric_limits<double>::infinity();
    double most = -std::numeric_limits<double>::infinity();
    double sum = 0;

    void Add(double value) {
        ++count;
        least = std::min(least, value);
        most = std::max(most, value);
        sum += value;
    }
    void Merge(const GraphColumn& other) {
        count += other.count;
        least = std::min(least, other.least);
        most = std::max(most, other.most);
        sum += other.sum;
    }
    // The mean, within [least, most] however large the sum grew (values near the largest
    // double overflow it).
    double Mean() const {
        const double mean = sum / static_cast<double>(count);
        return std::isfinite(mean) ? std::clamp(mean, least, most) : least / 2 + most / 2;
    }
    bool operator==(const GraphColumn&) const = default;
};

// A series counts messages (drawn as messages a second) or takes the numbers they carry.
enum class GraphKind { Rate, Values };

struct GraphSeriesInfo {
    CString name;
    GraphKind kind = GraphKind::Values;
    // False: kept, but not offered (a sender's rate while only one sends).
    bool listed = true;
};

// One message: its number in the log, its time, and what it gives each series by index (a rate
// series counts it, with the value 1).
struct GraphMessage {
    std::uint64_t number = 0;
    std::int64_t time = 0; // microseconds since 1970
    std::vector<std::pair<int, double>> values;
};

class CGraphSource {
public:
    // Series keep their index for as long as the source lives; new ones come at the end.
    virtual int SeriesCount() = 0;
    virtual GraphSeriesInfo Series(int index) = 0;
    // The first and the last message's times; false while there is none.
    virtual bool TimeSpan(std::int64_t& first, std::int64_t& last) = 0;
    // The narrowest column (microseconds) Columns() tells apart: narrower views are drawn from
    // Messages().
    virtual std::int64_t Resolution() = 0;
    // The narrowest step of at least atLeast whose columns, begun at a multiple of it, hold
    // exactly what began in them.
    virtual std::int64_t ExactStep(std::int64_t atLeast) { return atLeast; }
    // Columns [from + i * step, from + (i + 1) * step) for i in [0, count) of a series; a column
    // holds what began in it. step is at least Resolution().
    virtual void Columns(int series, std::int64_t from, std::int64_t step, int count,
                         GraphColumn* out) = 0;
    // The messages in [from, to), in order; false, and none, when there are more than limit.
    virtual bool Messages(std::int64_t from, std::int64_t to, std::size_t limit,
                          std::vector<GraphMessage>& out) = 0;
    // The last message at or before time, else the first after it; false for none. step -1 or
    // +1: the message before or after the one numbered `number` instead (time unused).
    virtual bool MessageAt(std::int64_t time, GraphMessage& message) = 0;
    virtual bool MessageBeside(std::uint64_t number, int step, GraphMessage& message) = 0;
    // A log that grows as messages arrive: a view that follows it ends at the wall clock's now,
    // so that a device gone quiet shows as such.
    virtual bool Live() { return false; }

protected:
    ~CGraphSource() = default;
};

// The graph control's messages. GM_SETSOURCE: lParam is the source (0: none). GM_DATACHANGED:
// the source has new messages or series. GM_GETCURSOR: the number of the message at the cursor,
// or -1. GM_SAVE: wParam GRAPH_PNG or GRAPH_CSV, lParam the file's path (const TCHAR*); TRUE when
// written. GM_COPY: the graph to the clipboard as an image.
constexpr UINT GM_SETSOURCE = 0x0400 + 0x160;
constexpr UINT GM_DATACHANGED = 0x0400 + 0x161;
constexpr UINT GM_GETCURSOR = 0x0400 + 0x162;
constexpr UINT GM_SAVE = 0x0400 + 0x163;
constexpr UINT GM_COPY = 0x0400 + 0x164;
constexpr WPARAM GRAPH_PNG = 0;
constexpr WPARAM GRAPH_CSV = 1;
// Sent to the parent in WM_COMMAND's notification code: the user asked for the message at the
// cursor (Enter, a double click), or for a command of the graph's own menu (GN_SAVE: Save As).
constexpr UINT GN_SHOWMESSAGE = 0x0901;
constexpr UINT GN_SAVE = 0x0902;
