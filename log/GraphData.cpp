/*
 * Turns a log's received messages into graph series on a scan thread, and answers the window's
 * questions about them. Update() hands each new stretch of records to a CLogScan, whose callback
 * Take() reads a record's sender and numbers, notes the times of its block of 1024 and adds the
 * values to the series' levels. Columns are drawn from those levels alone, while single messages
 * are found through the block times and read back from the source. Both sides share Read() and
 * Resolve(), but only the thread's side makes series. m_mutex guards the series, senders and
 * blocks; m_scan, m_handed and the cache of blocks are used without it, by the window's side only.
 */
#include "log/GraphData.h"

#include "codec/EscapeCodec.h"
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
    std::atomic<bool>* gaveUp = nullptr; // the pattern ran past the engine's limits
};

namespace {

// The pattern series' name among the numbers' names: no line's name has a control character.
constexpr char kPatternName[] = "\x01pattern";

// The number at the start of a capture group's text: strtod's forms, without hexadecimal or
// the infinities, and a decimal comma taken as a point.
bool NumberOf(std::basic_string_view<TCHAR> text, double& value) {
    std::string ascii;
    for (TCHAR c : text) {
        // A comma is always the decimal point, never a thousands mark: "1,234" reads as 1.234.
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
    // After a sign or a digit strtod would still take "-inf", "+nan" or "0x1F", so the letters
    // they need turn the text away first.
    if (ascii.find_first_of("xXnN", start) != std::string::npos) {
        return false;
    }
    char* end = nullptr;
    value = std::strtod(ascii.c_str() + start, &end);
    // A lone "-" or "." passes the test of the first character but converts nothing, so end stays
    // at the start. "1e999" overflows to infinity and fails isfinite. Text after the number does
    // no harm: "12,5 ms" gives 12.5.
    return end != ascii.c_str() + start && std::isfinite(value);
}

// Received messages with a time: what the devices said, when. A capture's record without a
// time (0: a simple packet block before any timed block of its section) has no place on it.
bool OnTheGraph(const pelko_log::LogRecord& record) {
    return !record.outgoing && record.timeMicros != 0;
}

} // namespace

CGraphData::CGraphData(pelko_log::RecordSource& source, bool live)
    : m_source(source), m_live(live), m_threadReader(std::make_unique<Reader>()),
      m_windowReader(std::make_unique<Reader>()) {
    // Both readers point at one flag, so a timeout on either thread stops the pattern on both.
    m_threadReader->gaveUp = &m_patternGaveUp;
    m_windowReader->gaveUp = &m_patternGaveUp;
    // The message rate in all is always the first series.
    SeriesIndex(-1, std::string(), GraphKind::Rate, true);
    m_handed = m_source.FirstKept();
    // Rounded down to a multiple of kBlock, so that blocks start where RecordAt() expects them: a
    // log kept from record 2500 has its first block at 2048.
    m_blocksFrom = m_handed / kBlock * kBlock;
    m_takenEnd = m_handed;
}

// Defined here because Reader and CLogScan are only declared in the header, and their unique_ptrs
// need the whole types to delete them.
CGraphData::~CGraphData() {
    // The thread stops before anything it touches goes.
    m_scan.reset();
}

// Each thread gets its own clone, since a search and the groups read after it belong together. No
// lock is taken here, so the scan thread must not be running yet.
void CGraphData::SetPattern(const CRegularExpression& expression, const CString& label) {
    m_threadReader->pattern = expression.Clone();
    m_windowReader->pattern = expression.Clone();
    m_labelText = label;
}

// Takes no lock: it touches only the reader and reading passed in, which belong to one thread
// each, and the shared atomic flag. A message without numbers still returns true, because it
// counts in the rates.
bool CGraphData::Read(Reader& reader, const pelko_log::LogRecord& record, Reading& reading) {
    if (!OnTheGraph(record)) {
        return false;
    }
    reading.sender.ipv6 = record.ipv6;
    reading.sender.port = record.remotePort;
    if (record.ipv6) {
        reading.sender.address = record.remoteAddress6;
    } else {
        // The highest byte comes first: 0x01020304 gives 1, 2, 3, 4. The other twelve bytes are
        // zeroed because the reading is reused, and leftovers of an IPv6 sender would make the
        // same sender compare as another.
        reading.sender.address = {};
        for (int i = 0; i < 4; ++i) {
            reading.sender.address[static_cast<std::size_t>(i)] =
                static_cast<std::uint8_t>(record.remoteAddress >> (24 - 8 * i));
        }
    }
    reading.numbers.clear();
    const std::span<const std::uint8_t> payload = PayloadOf(record.datagram);
    NumbersOfLine(payload, reading.numbers);
    if (reader.pattern.IsCompiled() && !reader.gaveUp->load(std::memory_order_relaxed)) {
        // Read as the filter reads a line: its display text, escapes and all.
        reader.text.clear();
        AppendDisplayText(payload.data(), payload.size(), reader.text);
        std::size_t start = 0, end = 0, groupStart = 0, groupEnd = 0;
        double value = 0;
        const CRegularExpression::Result found = reader.pattern.Find(reader.text, 0, start, end);
        if (found == CRegularExpression::Result::TimedOut) {
            // A pattern that ran past the engine's limit once would on line after line, on
            // the window's thread too: the series ends here.
            reader.gaveUp->store(true, std::memory_order_relaxed);
        }
        // A match whose first group holds no number adds no value; the message keeps its other
        // numbers.
        if (found == CRegularExpression::Result::Found &&
            reader.pattern.Group(1, groupStart, groupEnd) &&
            NumberOf(std::basic_string_view<TCHAR>(reader.text)
                         .substr(groupStart, groupEnd - groupStart),
                     value)) {
            reading.numbers.push_back({kPatternName, value});
        }
    }
    return true;
}

// The sender's place in m_senders, or -1 for an unknown one when make is false. Senders are never
// removed, so an index stays good for the object's life and can be kept in series and in Recent.
int CGraphData::SenderIndex(const Sender& sender, bool make) {
    // The newest sender is tried before the map, which spares the lookup while a single device
    // sends.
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

// Finds or makes the series for a sender and a name; an empty name is a rate, and sender -1 stands
// for all senders. Call it under the lock, except in the constructor, where no thread runs yet.
// Series are never removed or moved to another index.
int CGraphData::SeriesIndex(int sender, const std::string& name, GraphKind kind, bool make) {
    auto found = m_seriesIndex.find({sender, name});
    if (found != m_seriesIndex.end()) {
        return found->second;
    }
    if (!make) {
        return -1;
    }
    // The rates count towards the limit too: with one sender, the total and that sender's rate
    // leave 62 places for named numbers. A refused name gets -1, and its values are left out of
    // the graph.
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
    // The new series has no shown name until this runs; it also marks the graph as changed.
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

// Builds all shown names afresh from the present state, so it must run whenever that state
// changes: a new series, a second sender, or the pattern giving up. Call it under the lock.
void CGraphData::Rename() {
    const bool several = m_senders.size() > 1;
    for (auto& series : m_series) {
        CString name;
        if (series->name.empty()) {
            name = _T("Messages a second");
        } else if (series->name == kPatternName) {
            name = m_labelText;
            if (m_patternToldGaveUp) {
                name += _T(" (stopped: the pattern took too long)");
            }
        } else {
            name = FromUtf8(series->name);
        }
        // With several senders a rate reads "Messages a second from" and the sender, and a number
        // "temp" reads "temp" with the sender in brackets.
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

// For the first message of the first sender, carrying temp 21.5 and hum 40, out becomes (0, 1),
// (1, 1), (2, 21.5), (3, 40): the total rate, the sender's rate, then the numbers. A name that
// stands twice in a line gives two values to one series.
void CGraphData::Resolve(const Reading& reading, bool make,
                         std::vector<std::pair<int, double>>& out) {
    out.clear();
    out.emplace_back(0, 1.0);
    const int sender = SenderIndex(reading.sender, make);
    // Only when make is false: the thread has not met this sender, so the message counts in the
    // total alone.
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

// Runs on the scan's thread. The record is parsed into m_reading before the lock is taken, so the
// window waits only while the results are stored.
void CGraphData::Take(std::uint64_t number, const pelko_log::LogRecord& record) {
    if (!Read(*m_threadReader, record, m_reading)) {
        std::lock_guard lock(m_mutex);
        // A record left off the graph still moves the end on, since RecordAt() and BlocksWhere()
        // give out nothing at or past m_takenEnd.
        m_takenEnd = number + 1;
        return;
    }
    std::lock_guard lock(m_mutex);
    m_takenEnd = number + 1;
    // Read() may just have set the flag, so the series is renamed before anything else is stored.
    NoteGaveUp();
    // Where each block's received messages lie in time.
    while (m_blocksFrom + m_blocks.size() * kBlock <= number) {
        m_blocks.push_back(Block{});
    }
    // With m_blocksFrom at 2048, record 5000 falls in block (5000 - 2048) / 1024 = 2, and the loop
    // above has added blocks until there are three. A block without received messages keeps its
    // least above its most.
    Block& block = m_blocks[static_cast<std::size_t>((number - m_blocksFrom) / kBlock)];
    block.least = std::min(block.least, record.timeMicros);
    block.most = std::max(block.most, record.timeMicros);
    Resolve(m_reading, true, m_resolved);
    for (const auto& [series, value] : m_resolved) {
        m_series[static_cast<std::size_t>(series)]->levels.Add(record.timeMicros, value);
    }
    if (!m_any) {
        m_first = m_last = record.timeMicros;
        m_any = true;
    }
    // Both ends are compared each time, as a clock that went back can bring a time before the
    // first.
    m_first = std::min(m_first, record.timeMicros);
    m_last = std::max(m_last, record.timeMicros);
    m_changed = true;
}

bool CGraphData::Update() {
    // One scan runs at a time. What the log gains meanwhile stays past m_handed and goes out on a
    // later call, once this scan is done.
    if (m_scan != nullptr && !m_scan->Done()) {
        std::lock_guard lock(m_mutex);
        return std::exchange(m_changed, false);
    }
    m_scan.reset();
    // Records the log dropped before they were handed over are skipped.
    m_handed = std::max(m_handed, m_source.FirstKept());
    {
        std::lock_guard lock(m_mutex);
        NoteGaveUp();
        // Blocks of records the log no longer keeps go with them.
        while (!m_blocks.empty() && m_blocksFrom + kBlock <= m_source.FirstKept()) {
            m_blocks.pop_front();
            m_blocksFrom += kBlock;
        }
    }
    if (m_source.Readable() > m_handed) {
        // As far as the files the thread reads hold: records kept but not yet handed to the
        // system come with a later tick.
        std::vector<pelko_log::StoreSpan> spans = m_source.Snapshot();
        std::uint64_t readable = m_handed;
        for (const pelko_log::StoreSpan& span : spans) {
            readable = std::max(readable, span.first + span.records);
        }
        // With 5000 handed, spans that end at 5600 and a log readable to 5800, the scan gets
        // [5000, 5600) and the last 200 wait for a later call.
        readable = std::min(readable, m_source.Readable());
        if (readable <= m_handed) {
            std::lock_guard lock(m_mutex);
            return std::exchange(m_changed, false);
        }
        const std::uint64_t first = m_handed;
        // Moves on when the range is handed over, not when it is taken, so the next call cannot
        // hand it out twice. This is why CaughtUp() also asks whether the scan is done.
        m_handed = readable;
        m_scan = std::make_unique<CLogScan>(
            std::move(spans), std::vector<CLogScan::Range>{{first, readable}},
            [this](std::uint64_t number, const pelko_log::LogRecord& record) {
                Take(number, record);
                // Counted after Take() returns, so Taken() never includes a record still being
                // stored.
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

// Counts the series and their levels, not the block times or the records cached for the cursor.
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
    // A copy made under the lock, since the thread may rename the series at any time. An index out
    // of range throws here, while Columns() ignores one.
    return m_series.at(static_cast<std::size_t>(index))->info;
}

bool CGraphData::TimeSpan(std::int64_t& first, std::int64_t& last) {
    std::lock_guard lock(m_mutex);
    // Both ends are 0 until a message has been taken; the result tells that apart from a real
    // time.
    first = m_first;
    last = m_last;
    return m_any;
}

// Series drop their fine levels one by one as they fill, each in its own time. The highest of
// their finest levels is the first that all of them still have, so its width suits every series.
std::int64_t CGraphData::Resolution() {
    std::lock_guard lock(m_mutex);
    int finest = 0;
    for (const auto& series : m_series) {
        finest = std::max(finest, series->levels.Finest());
    }
    return CGraphLevels::Width(finest);
}

std::int64_t CGraphData::ExactStep(std::int64_t atLeast) {
    // Resolution() takes the mutex itself, so this must not hold it: std::mutex cannot be locked
    // twice by one thread.
    return CGraphLevels::ExactStep(std::max(atLeast, Resolution()));
}

void CGraphData::Columns(int series, std::int64_t from, std::int64_t step, int count,
                         GraphColumn* out) {
    std::lock_guard lock(m_mutex);
    if (series >= 0 && series < static_cast<int>(m_series.size())) {
        m_series[static_cast<std::size_t>(series)]->levels.Columns(from, step, count, out);
    }
}

// For record 2500 with 2600 taken, it reads [2048, 2600) and returns entry 452. The pointer leads
// into m_cached, so it is good only until a later ReadRange() reuses that slot.
const pelko_log::LogRecord* CGraphData::RecordAt(std::uint64_t number) {
    // Its whole block, as the searches read it: the cursor's next step finds it kept.
    const std::uint64_t blockFirst = number / kBlock * kBlock;
    std::uint64_t end = 0;
    {
        std::lock_guard lock(m_mutex);
        // Cut off as BlocksWhere() cuts its ranges, because ReadRange() finds a kept block only
        // when both its ends match.
        end = std::min(m_takenEnd, blockFirst + kBlock);
    }
    const std::uint64_t first = std::max(blockFirst, m_source.FirstKept());
    if (number < first || number >= end) {
        return nullptr;
    }
    const std::vector<pelko_log::LogRecord>* records = ReadRange(first, end);
    if (records == nullptr || number - first >= records->size()) {
        return nullptr;
    }
    return &(*records)[static_cast<std::size_t>(number - first)];
}

bool CGraphData::ReadMessage(std::uint64_t number, GraphMessage& message) {
    const pelko_log::LogRecord* record = RecordAt(number);
    if (record == nullptr || !Read(*m_windowReader, *record, m_reading2)) {
        return false;
    }
    message.number = number;
    message.time = record->timeMicros;
    std::lock_guard lock(m_mutex);
    // Makes no series: names the thread has given none are missing from the values.
    Resolve(m_reading2, false, message.values);
    return true;
}

// Read() sets the atomic flag outside the lock, on either thread, and cannot rename there. The
// second flag, kept under the lock, lets the renaming happen once.
void CGraphData::NoteGaveUp() {
    if (!m_patternToldGaveUp && m_patternGaveUp.load(std::memory_order_relaxed)) {
        m_patternToldGaveUp = true;
        Rename();
    }
}

bool CGraphData::PatternGaveUp() const {
    return m_patternGaveUp.load(std::memory_order_relaxed);
}

// Returns copies, so that callers read records after the lock is released. The test holds runs
// under the lock and must not take it.
std::vector<CGraphData::Range>
CGraphData::BlocksWhere(const std::function<bool(const Block&)>& holds) {
    std::vector<Range> ranges;
    const std::uint64_t first = m_source.FirstKept();
    std::lock_guard lock(m_mutex);
    for (std::size_t i = 0; i < m_blocks.size(); ++i) {
        const Block& block = m_blocks[i];
        if (block.least > block.most || !holds(block)) {
            continue;
        }
        // The first block may have lost records and the last may still be filling, so the ends are
        // cut to what can be read. The times are still those of the whole block, so a range can
        // turn out to hold no message at the times it promises.
        const std::uint64_t start = std::max(first, m_blocksFrom + i * kBlock);
        const std::uint64_t end = std::min(m_takenEnd, m_blocksFrom + (i + 1) * kBlock);
        if (start >= end) {
            continue;
        }
        ranges.push_back({start, end, block.least, block.most});
    }
    return ranges;
}

// Keeps four ranges and replaces the one used longest ago. The result points into its slot and
// lasts until that slot is replaced. A block that has grown since has another end, so it is read
// again.
const std::vector<pelko_log::LogRecord>* CGraphData::ReadRange(std::uint64_t first,
                                                               std::uint64_t end) {
    for (Cached& cached : m_cached) {
        if (cached.first == first && cached.end == end && !cached.records.empty()) {
            cached.used = ++m_uses;
            return &cached.records;
        }
    }
    Cached& cached =
        *std::min_element(m_cached.begin(), m_cached.end(),
                          [](const Cached& a, const Cached& b) { return a.used < b.used; });
    // Emptied before the read: if that fails, the slot stays unused, with used at 0, and is the
    // first to be filled next time.
    cached = {};
    if (!m_source.Read(first, static_cast<std::size_t>(end - first), cached.records)) {
        cached.records.clear();
        return nullptr;
    }
    cached.first = first;
    cached.end = end;
    cached.used = ++m_uses;
    return &cached.records;
}

// With a pivot at time 100, looking above, a block of times 50 to 120 may hold 100 and one of 110
// to 300 at best 110. The first is read first; if it gives 105, the second cannot beat it and is
// not read. found is written only when something was found.
bool CGraphData::Neighbour(Key pivot, bool above, Key& found) {
    // A block may hold the answer when its times reach the pivot's; in the order of the nearest
    // time each may hold, until none can beat what was found. A log in time order reads one or
    // two blocks; one whose clock went back reads those the step spans as well.
    struct Candidate {
        std::uint64_t first, end;
        std::int64_t nearest;
    };
    std::vector<Candidate> candidates;
    for (const Range& range : BlocksWhere([&](const Block& block) {
             return above ? block.most >= pivot.time : block.least <= pivot.time;
         })) {
        candidates.push_back(
            {range.first, range.end,
             above ? std::max(range.least, pivot.time) : std::min(range.most, pivot.time)});
    }
    std::sort(candidates.begin(), candidates.end(), [&](const Candidate& a, const Candidate& b) {
        return above ? a.nearest < b.nearest : a.nearest > b.nearest;
    });
    bool any = false;
    for (const Candidate& candidate : candidates) {
        // A block that can only equal the found time is still read, as it may hold a message of
        // that time whose number is nearer the pivot.
        if (any && (above ? candidate.nearest > found.time : candidate.nearest < found.time)) {
            break;
        }
        const std::vector<pelko_log::LogRecord>* records =
            ReadRange(candidate.first, candidate.end);
        if (records == nullptr) {
            continue;
        }
        for (std::size_t i = 0; i < records->size(); ++i) {
            const pelko_log::LogRecord& record = (*records)[i];
            const Key key{record.timeMicros, candidate.first + i};
            // Strictly past the pivot, so the message the cursor stands on is never its own
            // neighbour.
            if (!OnTheGraph(record) || (above ? !(pivot < key) : !(key < pivot))) {
                continue;
            }
            if (!any || (above ? key < found : found < key)) {
                found = key;
                any = true;
            }
        }
    }
    return any;
}

// Gives the messages with from <= time < to. It returns false with out empty when a read fails or
// when there are more than limit, never a part of the view.
bool CGraphData::Messages(std::int64_t from, std::int64_t to, std::size_t limit,
                          std::vector<GraphMessage>& out) {
    out.clear();
    // Every block whose times reach into the view, wherever it stands in the log: a clock that
    // went back puts later records at earlier times.
    for (const Range& range :
         BlocksWhere([&](const Block& block) { return block.least < to && block.most >= from; })) {
        std::vector<pelko_log::LogRecord> records;
        // Small pieces let a crowded view reach the limit before a whole block is read. They go
        // past ReadRange(), so the blocks kept for the cursor stay.
        constexpr std::uint64_t kChunk = 256;
        for (std::uint64_t at = range.first; at < range.end; at += kChunk) {
            records.clear();
            const std::uint64_t count = std::min(kChunk, range.end - at);
            if (!m_source.Read(at, static_cast<std::size_t>(count), records)) {
                out.clear();
                return false;
            }
            for (std::size_t i = 0; i < records.size(); ++i) {
                const pelko_log::LogRecord& record = records[i];
                // The time is tested first, so only messages inside the view are parsed and
                // matched against the pattern.
                if (record.timeMicros < from || record.timeMicros >= to ||
                    !Read(*m_windowReader, record, m_reading2)) {
                    continue;
                }
                if (out.size() == limit) {
                    out.clear();
                    return false;
                }
                GraphMessage message;
                message.number = at + i;
                message.time = record.timeMicros;
                // Locked for one message at a time, which lets the thread go on taking records
                // during a long view.
                std::lock_guard lock(m_mutex);
                Resolve(m_reading2, false, message.values);
                out.push_back(std::move(message));
            }
        }
    }
    // In time order, and in the log's order at the same time.
    std::sort(out.begin(), out.end(), [](const GraphMessage& a, const GraphMessage& b) {
        return Key{a.time, a.number} < Key{b.time, b.number};
    });
    return true;
}

bool CGraphData::MessageAt(std::int64_t time, GraphMessage& message) {
    // The last received message at or before time, else the first after it.
    Key found;
    // The highest number puts the pivot after every message of that time: if records 7 and 9 both
    // stand at time, the search below finds 9.
    const Key pivot{time, std::numeric_limits<std::uint64_t>::max()};
    if (!Neighbour(pivot, false, found) && !Neighbour(pivot, true, found)) {
        return false;
    }
    return ReadMessage(found.number, message);
}

bool CGraphData::MessageBeside(std::uint64_t number, int step, GraphMessage& message) {
    // Beside in time, as the graph shows them, whichever came first in the log.
    const pelko_log::LogRecord* record = RecordAt(number);
    if (record == nullptr) {
        return false;
    }
    Key found;
    // The key is a copy, which matters because Neighbour() may replace the cached block record
    // points into. Only the sign of step counts, and 0 goes back like a negative one.
    if (!Neighbour(Key{record->timeMicros, number}, step > 0, found)) {
        return false;
    }
    return ReadMessage(found.number, message);
}
