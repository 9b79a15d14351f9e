/*
 * Reads a capture once on its own thread to count and place its messages, then serves records from
 * those places. Run drives m_indexer, queues a size entry for each message in m_found and keeps
 * the place of every 64th. Take moves entries to the window and raises m_taken; only records below
 * m_taken can be read or appear in a snapshot. Read uses the second reader, m_reader, so the
 * indexing keeps its own position. m_lock guards the queue, the places and the progress, while the
 * stop and follow flags are atomics.
 */
#include "log/CaptureIndex.h"

#include "codec/EscapeCodec.h"
#include "log/LogFormatter.h"

#include <algorithm>
#include <system_error>

namespace pelko_log {

namespace {

// Records a place is kept for, and a span of a snapshot holds.
constexpr std::uint64_t kPlaceRecords = 64;
// A multiple of kPlaceRecords, so each span begins exactly at a kept place: span 1 at record
// 16384, place 256.
constexpr std::uint64_t kSpanRecords = 16384;
// Found messages wait at most this many for the window; the reading waits beyond.
constexpr std::size_t kFoundHeld = std::size_t{1} << 16;
// Packets without a message a reading passes over before it looks at its stop flag.
constexpr std::size_t kPassLimit = 4096;
// How often the end of a file is looked at again.
constexpr std::chrono::milliseconds kGrowthPoll{250};

// A file whose size cannot be had gives 0, which Run's comparisons take as no growth.
std::uint64_t FileSize(const std::filesystem::path& path) {
    std::error_code error;
    const std::uintmax_t size = std::filesystem::file_size(path, error);
    return error ? 0 : static_cast<std::uint64_t>(size);
}

} // namespace

std::unique_ptr<CaptureIndex> CaptureIndex::Open(const std::filesystem::path& path,
                                                 std::vector<std::uint32_t> localAddresses,
                                                 std::string& error) {
    std::unique_ptr<CaptureIndex> index(new CaptureIndex());
    index->m_path = path;
    index->m_indexer = std::make_unique<CaptureReader>();
    index->m_indexer->SetLocalAddresses(localAddresses);
    index->m_reader = std::make_unique<CaptureReader>();
    index->m_reader->SetLocalAddresses(std::move(localAddresses));
    if (!index->m_indexer->Open(path) || !index->m_reader->Open(path)) {
        error = !index->m_indexer->Error().empty() ? index->m_indexer->Error()
                                                   : index->m_reader->Error();
        return nullptr;
    }
    index->m_pelko = index->m_indexer->IsPelkoCapture();
    index->m_progress.fileBytes = FileSize(path);
    // Started last, once both readers are open and the fields Run uses are set.
    index->m_thread = std::thread([raw = index.get()] { raw->Run(); });
    return index;
}

// Run may be asleep between looks at the file, so the join can take about kGrowthPoll.
CaptureIndex::~CaptureIndex() {
    m_stopping.store(true);
    if (m_thread.joinable()) {
        m_thread.join();
    }
}

void CaptureIndex::Run() {
    CaptureReader& reader = *m_indexer;
    LogRecord record;
    std::vector<Indexed> batch;
    std::uint64_t found = 0;
    const auto handOver = [&] {
        std::unique_lock<std::mutex> lock(m_lock);
        m_found.insert(m_found.end(), batch.begin(), batch.end());
        batch.clear();
        m_progress.bytesRead = reader.Offset();
        m_progress.counts = reader.Counts();
        // The window takes them at its pace: the reading waits rather than fill memory.
        while (m_found.size() > kFoundHeld && !m_stopping.load()) {
            // Released while asleep, or Take could not empty the queue. With batches of up to 4096
            // the queue tops out at 65536 + 4096 = 69632 entries.
            lock.unlock();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            lock.lock();
        }
    };
    // A long stretch of other traffic is read in parts: the reading stops at once when asked,
    // and its progress moves meanwhile.
    reader.SetPassLimit(kPassLimit);
    while (!m_stopping.load()) {
        const CaptureReader::Step step = reader.Next(record);
        if (step == CaptureReader::Step::Passed) {
            handOver();
            continue;
        }
        if (step == CaptureReader::Step::Message) {
            // Places go in before their message is handed over, so a record counted in m_taken has
            // its place. The position is that before the message was read, with the simple-block
            // time valid there.
            if (found % kPlaceRecords == 0) {
                std::lock_guard<std::mutex> lock(m_lock);
                const CapturePlace& place = reader.MessagePlace();
                if (m_sections.empty() || m_sections.back().second != place.section) {
                    // Keyed by place number, not record number; a new entry is made only when the
                    // section object changes.
                    m_sections.emplace_back(m_offsets.size(), place.section);
                }
                m_offsets.emplace_back(place.offset, place.untimedMicros);
            }
            ++found;
            batch.push_back(MeasureLine(FactsOf(record)));
            if (batch.size() >= 4096) {
                handOver();
            }
            continue;
        }
        // The last short batch goes out before the state changes, so whoever sees End can already
        // take it.
        handOver();
        {
            std::lock_guard<std::mutex> lock(m_lock);
            m_progress.state = step == CaptureReader::Step::End      ? State::End
                               : step == CaptureReader::Step::CutOff ? State::CutOff
                                                                     : State::Broken;
            m_progress.error = reader.Error();
            if (m_progress.state != State::Broken) {
                const std::uint64_t size = FileSize(m_path);
                m_progress.grew = size > reader.Offset() && step == CaptureReader::Step::End;
                m_progress.grew = m_progress.grew || size > m_progress.fileBytes;
                m_progress.fileBytes = std::max(m_progress.fileBytes, size);
            }
        }
        if (step == CaptureReader::Step::Broken) {
            break;
        }
        // At the end: looked at again now and then, read on when followed.
        std::this_thread::sleep_for(kGrowthPoll);
        // Without following, only the size is watched, so that grew can tell the window there is
        // more. Following skips this loop, and the reader tries the same offset again about every
        // 250 milliseconds.
        while (!m_stopping.load() && !m_follow.load()) {
            const std::uint64_t size = FileSize(m_path);
            {
                std::lock_guard<std::mutex> lock(m_lock);
                m_progress.grew = m_progress.grew || size > m_progress.fileBytes;
            }
            std::this_thread::sleep_for(kGrowthPoll);
        }
        if (!m_stopping.load()) {
            std::lock_guard<std::mutex> lock(m_lock);
            m_progress.fileBytes = std::max(m_progress.fileBytes, FileSize(m_path));
            m_progress.grew = false;
        }
    }
}

CapturePlace CaptureIndex::PlaceOf(std::size_t index) const {
    // The last section that begins at or before the place.
    const auto section =
        std::upper_bound(m_sections.begin(), m_sections.end(), index,
                         [](std::size_t at, const auto& entry) { return at < entry.first; });
    // The first entry has place 0, so there is one to step back to. With entries at 0 and 3, place
    // 2 takes the first section and place 3 the second.
    return {m_offsets[index].first, std::prev(section)->second, m_offsets[index].second};
}

void CaptureIndex::Take(std::vector<Indexed>& out, std::size_t most) {
    std::lock_guard<std::mutex> lock(m_lock);
    const std::size_t count = std::min(most, m_found.size());
    out.insert(out.end(), m_found.begin(), m_found.begin() + static_cast<std::ptrdiff_t>(count));
    m_found.erase(m_found.begin(), m_found.begin() + static_cast<std::ptrdiff_t>(count));
    m_taken += count;
}

bool CaptureIndex::HasFound() const {
    std::lock_guard<std::mutex> lock(m_lock);
    return !m_found.empty();
}

CaptureIndex::Progress CaptureIndex::GetProgress() const {
    std::lock_guard<std::mutex> lock(m_lock);
    return m_progress;
}

bool CaptureIndex::Read(std::uint64_t first, std::size_t count, std::vector<LogRecord>& records) {
    if (first + count > m_taken) {
        return false;
    }
    if (count == 0) {
        return true;
    }
    // Reading on from the last record needs no new place. Otherwise it restarts at the place
    // before: for record 200 that is place 3, record 192, and the eight up to 199 are read and
    // dropped.
    if (first != m_readerNext) {
        CapturePlace place;
        {
            std::lock_guard<std::mutex> lock(m_lock);
            place = PlaceOf(static_cast<std::size_t>(first / kPlaceRecords));
        }
        m_reader->Resume(place);
        m_readerNext = first / kPlaceRecords * kPlaceRecords;
    }
    LogRecord record;
    while (m_readerNext < first + count) {
        if (m_reader->Next(record) != CaptureReader::Step::Message) {
            // No record has this number, so the next call starts from a place again. The caller's
            // vector may keep what was added before the failure.
            m_readerNext = ~std::uint64_t{0};
            return false;
        }
        if (m_readerNext++ >= first) {
            records.push_back(record);
        }
    }
    return true;
}

std::vector<StoreSpan> CaptureIndex::Snapshot() const {
    std::vector<StoreSpan> spans;
    std::lock_guard<std::mutex> lock(m_lock);
    // 40,000 taken records give spans at 0, 16384 and 32768, the last with 7232.
    for (std::uint64_t first = 0; first < m_taken; first += kSpanRecords) {
        StoreSpan span;
        span.path = m_path;
        span.first = first;
        span.records = std::min(kSpanRecords, m_taken - first);
        span.place = PlaceOf(static_cast<std::size_t>(first / kPlaceRecords));
        spans.push_back(std::move(span));
    }
    return spans;
}

} // namespace pelko_log
