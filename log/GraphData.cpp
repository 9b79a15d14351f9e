#include "log/GraphData.h"

#include "log/LineNumbers.h"
#include "log/LogFormatter.h"
#include "log/LogScan.h"
#include "log/PacketDecoder.h"
#include "log/Utf8.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

struct CGraphData::Reader {
    CRegularExpression pattern; // none compiled: no pattern series
    std::basic_string<TCHAR> text;
};

namespace {

// The pattern series' name among the numbers' names: no line's name has a control character.
constexpr char kPatternName[] = "\x01pattern";

// The number at the start of a capture group's text: strtod's forms, without hexadecimal or
// the infinities, and a decimal comma taken as a point.
bool NumberOf(std::basic_string_view<TCHAR> text, double& value) {
    std::string ascii;
    for (TCHAR c : text) {
        if (c == ',') {
            c = '.';
        }
        if (c > 0x7F) {
            return false;
        }
        ascii.push_back(static_cast<char>(c));
    }
    const auto start = ascii.find_first_not_of(" \t");
    if (start == std::string::npos) {
        return false;
    }
    const char first = ascii[start];
    if (!(first == '-' || first == '+' || first == '.' || (first >= '0' && first <= '9'))) {
        return false;
    }
    if (ascii.find_first_of("xXnN", start) != std::string::npos) {
        return false;
    }
    char* end = nullptr;
    value = std::strtod(ascii.c_str() + start, &end);
    return end != ascii.c_str() + start && std::isfinite(value);
}

} // namespace

CGraphData::CGraphData(pelko_log::RecordSource& source, bool live)
    : m_source(source), m_live(live), m_threadReader(std::make_unique<Reader>()),
      m_windowReader(std::make_unique<Reader>()) {
    // The message rate in all is always the first series.
    SeriesIndex(-1, std::string(), GraphKind::Rate, true);
    m_handed = m_source.FirstKept();
}

CGraphData::~CGraphData() {
    // The thread stops before anything it touches goes.
    m_scan.reset();
}

void CGraphData::SetPattern(const CRegularExpression& expression, const CString& label) {
    m_threadReader->pattern = expression.Clone();
    m_windowReader->pattern = expression.Clone();
    m_labelText = label;
}

bool CGraphData::Read(Reader& reader, const pelko_log::LogRecord& record, Reading& reading) {
    if (record.outgoing) {
        return false;
    }
    reading.sender.ipv6 = record.ipv6;
    reading.sender.port = record.remotePort;
    if (record.ipv6) {
        reading.sender.address = record.remoteAddress6;
    } else {
        reading.sender.address = {};
        for (int i = 0; i < 4; ++i) {
            reading.sender.address[static_cast<std::size_t>(i)] =
                static_cast<std::uint8_t>(record.remoteAddress >> (24 - 8 * i));
        }
    }
    reading.numbers.clear();
    const std::span<const std::uint8_t> payload = PayloadOf(record.datagram);
    NumbersOfLine(payload, reading.numbers);
    if (reader.pattern.IsCompiled()) {
        // Read as the filter reads a line: its bytes as ISO-8859-1.
        reader.text.assign(payload.begin(), payload.end());
        std::size_t start = 0, end = 0, groupStart = 0, groupEnd = 0;
        double value = 0;
        if (reader.pattern.Find(reader.text, 0, start, end) == CRegularExpression::Result::Found &&
            reader.pattern.Group(1, groupStart, groupEnd) &&
            NumberOf(std::basic_string_view<TCHAR>(reader.text)
                         .substr(groupStart, groupEnd - groupStart),
                     value)) {
            reading.numbers.push_back({kPatternName, value});
        }
    }
    return true;
}

int CGraphData::SenderIndex(const Sender& sender, bool make) {
    if (!m_senders.empty() && m_senders.back() == sender) {
        return static_cast<int>(m_senders.size() - 1);
    }
    auto found = m_senderIndex.find(sender);
    if (found != m_senderIndex.end()) {
        return found->second;
    }
    if (!make) {
        return -1;
    }
    m_senders.push_back(sender);
    const int index = static_cast<int>(m_senders.size() - 1);
    m_senderIndex.emplace(sender, index);
    if (m_senders.size() == 2) {
        Rename(); // the series now say whose they are
    }
    return index;
}

int CGraphData::SeriesIndex(int sender, const std::string& name, GraphKind kind, bool make) {
    auto found = m_seriesIndex.find({sender, name});
    if (found != m_seriesIndex.end()) {
        return found->second;
    }
    if (!make) {
        return -1;
    }
    if (static_cast<int>(m_series.size()) >= kMostSeries) {
        m_dropped = true;
        return -1;
    }
    auto series = std::make_unique<SeriesData>();
    series->sender = sender;
    series->name = name;
    series->info.kind = kind;
    m_series.push_back(std::move(series));
    const int index = static_cast<int>(m_series.size() - 1);
    m_seriesIndex.emplace(std::make_pair(sender, name), index);
    Rename();
    return index;
}

CString CGraphData::SenderText(int sender) const {
    const Sender& s = m_senders[static_cast<std::size_t>(sender)];
    CString text;
    if (s.ipv6) {
        text.Format(_T("[%hs]:%u"), pelko_log::Ipv6Text(s.address).c_str(), s.port);
    } else {
        text.Format(_T("%u.%u.%u.%u:%u"), s.address[0], s.address[1], s.address[2], s.address[3],
                    s.port);
    }
    return text;
}

void CGraphData::Rename() {
    const bool several = m_senders.size() > 1;
    for (auto& series : m_series) {
        CString name;
        if (series->name.empty()) {
            name = _T("Messages a second");
        } else if (series->name == kPatternName) {
            name = m_labelText;
        } else {
            name = FromUtf8(series->name);
        }
        if (series->sender >= 0 && several) {
            name += series->name.empty() ? _T(" from ") : _T(" (");
            name += SenderText(series->sender);
            if (!series->name.empty()) {
                name += _T(")");
            }
        }
        series->info.name = name;
        // A sender's rate says no more than the total while one sends.
        series->info.listed = !(series->name.empty() && series->sender >= 0 && !several);
    }
    m_changed = true;
}

void CGraphData::Resolve(const Reading& reading, bool make,
                         std::vector<std::pair<int, double>>& out) {
    out.clear();
    out.emplace_back(0, 1.0);
    const int sender = SenderIndex(reading.sender, make);
    if (sender < 0) {
        return;
    }
    // A device's lines mostly carry the same names in the same order as its last: those
    // series are the last line's again.
    Recent& recent = m_recent[make ? 0 : 1];
    // The window's thread makes no series: a name it found none for is looked up again.
    const bool same =
        (make || recent.complete) && recent.sender == sender &&
        recent.names.size() == reading.numbers.size() &&
        std::equal(reading.numbers.begin(), reading.numbers.end(), recent.names.begin(),
                   [](const auto& number, const auto& name) { return number.name == name.first; });
    if (!same) {
        recent.sender = sender;
        recent.rate = SeriesIndex(sender, std::string(), GraphKind::Rate, make);
        recent.names.clear();
        recent.complete = recent.rate >= 0;
        for (const auto& number : reading.numbers) {
            recent.names.emplace_back(number.name,
                                      SeriesIndex(sender, number.name, GraphKind::Values, make));
            recent.complete = recent.complete && recent.names.back().second >= 0;
        }
    }
    if (recent.rate >= 0) {
        out.emplace_back(recent.rate, 1.0);
    }
    for (std::size_t i = 0; i < reading.numbers.size(); ++i) {
        if (recent.names[i].second >= 0) {
            out.emplace_back(recent.names[i].second, reading.numbers[i].value);
        }
    }
}

void CGraphData::Take(const pelko_log::LogRecord& record) {
    if (!Read(*m_threadReader, record, m_reading)) {
        return;
    }
    std::lock_guard lock(m_mutex);
    Resolve(m_reading, true, m_resolved);
    for (const auto& [series, value] : m_resolved) {
        m_series[static_cast<std::size_t>(series)]->levels.Add(record.timeMicros, value);
    }
    if (!m_any) {
        m_first = m_last = record.timeMicros;
        m_any = true;
    }
    m_first = std::min(m_first, record.timeMicros);
    m_last = std::max(m_last, record.timeMicros);
    m_changed = true;
}

bool CGraphData::Update() {
    if (m_scan != nullptr && !m_scan->Done()) {
        std::lock_guard lock(m_mutex);
        return std::exchange(m_changed, false);
    }
    m_scan.reset();
    m_handed = std::max(m_handed, m_source.FirstKept());
    if (m_source.Readable() > m_handed) {
        // As far as the files the thread reads hold: records kept but not yet handed to the
        // system come with a later tick.
        std::vector<pelko_log::StoreSpan> spans = m_source.Snapshot();
        std::uint64_t readable = m_handed;
        for (const pelko_log::StoreSpan& span : spans) {
            readable = std::max(readable, span.first + span.records);
        }
        readable = std::min(readable, m_source.Readable());
        if (readable <= m_handed) {
            std::lock_guard lock(m_mutex);
            return std::exchange(m_changed, false);
        }
        const std::uint64_t first = m_handed;
        m_handed = readable;
        m_scan = std::make_unique<CLogScan>(
            std::move(spans), std::vector<CLogScan::Range>{{first, readable}},
            [this](std::uint64_t, const pelko_log::LogRecord& record) {
                Take(record);
                m_taken.fetch_add(1, std::memory_order_relaxed);
                return true;
            });
    }
    std::lock_guard lock(m_mutex);
    return std::exchange(m_changed, false);
}

bool CGraphData::CaughtUp() const {
    return (m_scan == nullptr || m_scan->Done()) && m_handed >= m_source.Readable();
}

void CGraphData::Wait() {
    if (m_scan != nullptr) {
        m_scan->Wait();
    }
}

bool CGraphData::SeriesDropped() const {
    std::lock_guard lock(m_mutex);
    return m_dropped;
}

std::size_t CGraphData::Memory() const {
    std::lock_guard lock(m_mutex);
    std::size_t bytes = sizeof *this;
    for (const auto& series : m_series) {
        bytes += sizeof(SeriesData) + series->levels.Memory();
    }
    return bytes;
}

int CGraphData::SeriesCount() {
    std::lock_guard lock(m_mutex);
    return static_cast<int>(m_series.size());
}

GraphSeriesInfo CGraphData::Series(int index) {
    std::lock_guard lock(m_mutex);
    return m_series.at(static_cast<std::size_t>(index))->info;
}

bool CGraphData::TimeSpan(std::int64_t& first, std::int64_t& last) {
    std::lock_guard lock(m_mutex);
    first = m_first;
    last = m_last;
    return m_any;
}

std::int64_t CGraphData::Resolution() {
    std::lock_guard lock(m_mutex);
    int finest = 0;
    for (const auto& series : m_series) {
        finest = std::max(finest, series->levels.Finest());
    }
    return CGraphLevels::Width(finest);
}

std::int64_t CGraphData::ExactStep(std::int64_t atLeast) {
    return CGraphLevels::ExactStep(std::max(atLeast, Resolution()));
}

void CGraphData::Columns(int series, std::int64_t from, std::int64_t step, int count,
                         GraphColumn* out) {
    std::lock_guard lock(m_mutex);
    if (series >= 0 && series < static_cast<int>(m_series.size())) {
        m_series[static_cast<std::size_t>(series)]->levels.Columns(from, step, count, out);
    }
}

bool CGraphData::ReadMessage(std::uint64_t number, GraphMessage& message,
                             pelko_log::LogRecord* kept) {
    std::vector<pelko_log::LogRecord> records;
    if (!m_source.Read(number, 1, records) || records.empty()) {
        return false;
    }
    if (!Read(*m_windowReader, records.front(), m_reading2)) {
        return false;
    }
    message.number = number;
    message.time = records.front().timeMicros;
    std::lock_guard lock(m_mutex);
    Resolve(m_reading2, false, message.values);
    if (kept != nullptr) {
        *kept = std::move(records.front());
    }
    return true;
}

std::uint64_t CGraphData::FirstAtOrAfter(std::int64_t time) {
    std::uint64_t low = m_source.FirstKept();
    std::uint64_t high = std::min(m_handed, m_source.Readable());
    std::vector<pelko_log::LogRecord> records;
    while (low < high) {
        const std::uint64_t mid = low + (high - low) / 2;
        records.clear();
        if (!m_source.Read(mid, 1, records) || records.empty()) {
            return high;
        }
        if (records.front().timeMicros < time) {
            low = mid + 1;
        } else {
            high = mid;
        }
    }
    return low;
}

bool CGraphData::Messages(std::int64_t from, std::int64_t to, std::size_t limit,
                          std::vector<GraphMessage>& out) {
    out.clear();
    const std::uint64_t end = std::min(m_handed, m_source.Readable());
    std::vector<pelko_log::LogRecord> records;
    constexpr std::size_t kChunk = 256;
    for (std::uint64_t at = FirstAtOrAfter(from); at < end;) {
        records.clear();
        const std::size_t count =
            static_cast<std::size_t>(std::min<std::uint64_t>(kChunk, end - at));
        if (!m_source.Read(at, count, records)) {
            return false;
        }
        for (const pelko_log::LogRecord& record : records) {
            if (record.timeMicros >= to) {
                return true;
            }
            if (Read(*m_windowReader, record, m_reading2)) {
                if (out.size() == limit) {
                    out.clear();
                    return false;
                }
                GraphMessage message;
                message.number = at;
                message.time = record.timeMicros;
                std::lock_guard lock(m_mutex);
                Resolve(m_reading2, false, message.values);
                out.push_back(std::move(message));
            }
            ++at;
        }
    }
    return true;
}

bool CGraphData::MessageAt(std::int64_t time, GraphMessage& message) {
    const std::uint64_t first = m_source.FirstKept();
    const std::uint64_t end = std::min(m_handed, m_source.Readable());
    const std::uint64_t after = FirstAtOrAfter(time + 1);
    // The last received message at or before time, else the first after it.
    for (std::uint64_t at = after; at > first && after - at < 4096; --at) {
        if (ReadMessage(at - 1, message)) {
            return true;
        }
    }
    for (std::uint64_t at = after; at < end && at - after < 4096; ++at) {
        if (ReadMessage(at, message)) {
            return true;
        }
    }
    return false;
}

bool CGraphData::MessageBeside(std::uint64_t number, int step, GraphMessage& message) {
    const std::uint64_t first = m_source.FirstKept();
    const std::uint64_t end = std::min(m_handed, m_source.Readable());
    // Sent messages are passed over, a few thousand at most.
    for (int tries = 0; tries < 4096; ++tries) {
        if (step < 0 ? number <= first : number + 1 >= end) {
            return false;
        }
        number = step < 0 ? number - 1 : number + 1;
        if (ReadMessage(number, message)) {
            return true;
        }
    }
    return false;
}
