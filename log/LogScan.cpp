/*
 * Walks stored records by number and hands each wanted one to a callback, mostly from a background
 * thread. The constructor starts Run, which calls Read once per range. Read clips the range to
 * each span and picks one of two readers: one parses blocks of the store's own files, the other
 * steps through a foreign capture. A callback's false or the cancel flag comes back as stopped,
 * while a file that fails only marks its records unread. Progress and outcome cross threads
 * through atomics alone.
 */
#include "log/LogScan.h"

#include "log/CaptureReader.h"
#include "platform/Files.h"

#include <algorithm>
#include <cstring>
#include <memory>

namespace {

// Packets without a message a capture's reading passes over before it looks at its stop flag.
constexpr std::size_t kPassLimit = 4096;
// Bytes read at a time: large sequential reads, few calls.
constexpr std::size_t kReadBytes = std::size_t{4} << 20;

struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};

// Reads one file's records [first, end), numbered from span.first. False when the file could
// not be read to the end wanted.
bool ReadSpan(const pelko_log::StoreSpan& span, std::uint64_t first, std::uint64_t end,
              const std::atomic<bool>& cancel, std::atomic<std::uint64_t>& visited,
              const CLogScan::Visit& visit, bool& stopped, std::vector<std::uint8_t>& buffer) {
    std::error_code error;
    std::unique_ptr<std::FILE, FileCloser> file(OpenFile(span.path, FileOpen::Read, error));
    if (!file) {
        return false;
    }
    // The buffer is the caller's and serves span after span, so only the first file pays for the
    // allocation.
    buffer.resize(kReadBytes);
    std::size_t held = 0;
    std::size_t at = 0;
    bool headerSkipped = false;
    std::uint64_t number = span.first;
    pelko_log::LogRecord record;
    while (number < end) {
        if (cancel.load(std::memory_order_relaxed)) {
            stopped = true;
            return true;
        }
        // What is left of the last read goes to the front, and the rest is filled.
        std::memmove(buffer.data(), buffer.data() + at, held - at);
        held -= at;
        at = 0;
        const std::size_t got =
            std::fread(buffer.data() + held, 1, buffer.size() - held, file.get());
        held += got;
        // The first read must bring the whole file header, or the file counts as unreadable. Later
        // turns skip this.
        if (!headerSkipped) {
            if (held < pelko_log::kFileHeaderSize ||
                !pelko_log::IsCaptureFileHeader({buffer.data(), held})) {
                return false;
            }
            at = pelko_log::kFileHeaderSize;
            headerSkipped = true;
        }
        bool progressed = false;
        while (number < end) {
            const std::span<const std::uint8_t> rest(buffer.data() + at, held - at);
            if (number < first) {
                // Passed over by its length alone.
                if (rest.size() < pelko_log::kRecordHeaderSize) {
                    break;
                }
                const std::size_t size =
                    pelko_log::kRecordHeaderSize + pelko_log::RecordDataLength(rest.data());
                // A record cut by the end of the buffer waits for the next turn, which moves its
                // start to the front and reads the rest.
                if (size > rest.size()) {
                    break;
                }
                at += size;
                ++number;
                progressed = true;
                continue;
            }
            std::size_t used = 0;
            if (!pelko_log::ReadRecordInto(rest, used, record)) {
                break;
            }
            at += used;
            progressed = true;
            visited.fetch_add(1, std::memory_order_relaxed);
            if (!visit(number++, record)) {
                stopped = true;
                return true;
            }
            // The number has already gone up here, so the flag is looked at after records 1023,
            // 2047 and so on, sparing an atomic load per record.
            if ((number & 1023) == 0 && cancel.load(std::memory_order_relaxed)) {
                stopped = true;
                return true;
            }
        }
        // Nothing new was read and no record was taken, so another turn would find the same bytes.
        // This ends the loop at the file's end, on a read error, or at a record larger than the
        // buffer.
        if (got == 0 && !progressed) {
            return number >= end; // the file ends before the records it was said to hold
        }
    }
    return true;
}

// Reads records [first, end) of a span of a capture file opened to be looked at, from the place
// its first record begins.
bool ReadCaptureSpan(const pelko_log::StoreSpan& span, std::uint64_t first, std::uint64_t end,
                     const std::atomic<bool>& cancel, std::atomic<std::uint64_t>& visited,
                     const CLogScan::Visit& visit, bool& stopped) {
    pelko_log::CaptureReader reader;
    // The host's addresses as the index had them: a later section of the file keeps them.
    reader.SetLocalAddresses(span.place.section->localAddresses);
    if (!reader.Open(span.path)) {
        return false;
    }
    reader.Resume(span.place);
    // Without a limit, a long run of packets holding no message would keep Next from returning,
    // and a cancel would go unseen.
    reader.SetPassLimit(kPassLimit);
    pelko_log::LogRecord record;
    for (std::uint64_t number = span.first; number < end; ++number) {
        if ((number & 1023) == 0 && cancel.load(std::memory_order_relaxed)) {
            stopped = true;
            return true;
        }
        pelko_log::CaptureReader::Step step;
        while ((step = reader.Next(record)) == pelko_log::CaptureReader::Step::Passed) {
            if (cancel.load(std::memory_order_relaxed)) {
                stopped = true;
                return true;
            }
        }
        if (step != pelko_log::CaptureReader::Step::Message) {
            return false;
        }
        // Records before the wanted ones are still read, to keep the count in step with the file,
        // but neither visited nor counted as progress.
        if (number < first) {
            continue;
        }
        visited.fetch_add(1, std::memory_order_relaxed);
        if (!visit(number, record)) {
            stopped = true;
            return true;
        }
    }
    return true;
}

} // namespace

std::uint64_t CLogScan::Parts(std::uint64_t records) {
    constexpr unsigned kThreads = 2;
    constexpr std::uint64_t kPartRecords = 1'000'000;
    // hardware_concurrency may return 0 when the count is unknown. With 999,999 records the answer
    // is 1; with 1,000,000 on eight cores it is 2.
    const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
    return records < kPartRecords ? 1 : std::min(kThreads, cores);
}

bool CLogScan::Read(const std::vector<pelko_log::StoreSpan>& spans, std::uint64_t first,
                    std::uint64_t end, const std::atomic<bool>& cancel,
                    std::atomic<std::uint64_t>& visited, const Visit& visit, bool& stopped,
                    std::uint64_t& unreadEnd) {
    std::vector<std::uint8_t> buffer;
    bool whole = true;
    stopped = false;
    for (const pelko_log::StoreSpan& span : spans) {
        const std::uint64_t spanEnd = span.first + span.records;
        if (spanEnd <= first || span.first >= end) {
            continue;
        }
        // A span of 500 records from 1000, asked for [1200, 2000), is read as [1200, 1500).
        const std::uint64_t from = std::max(first, span.first);
        const std::uint64_t to = std::min(end, spanEnd);
        const bool read = span.place.section
                              ? ReadCaptureSpan(span, from, to, cancel, visited, visit, stopped)
                              : ReadSpan(span, from, to, cancel, visited, visit, stopped, buffer);
        if (!read) {
            whole = false;
            // Counts to the end of the part wanted, even if some of it was visited before the
            // failure. It is only ever raised, so the caller sets it to 0 first.
            unreadEnd = std::max(unreadEnd, to);
        }
        if (stopped) {
            break;
        }
    }
    return whole;
}

CLogScan::CLogScan(std::vector<pelko_log::StoreSpan> spans, std::vector<Range> ranges, Visit visit,
                   RangeDone rangeDone)
    : m_spans(std::move(spans)), m_ranges(std::move(ranges)), m_visit(std::move(visit)),
      m_rangeDone(std::move(rangeDone)) {
    for (const Range& range : m_ranges) {
        // A reversed range counts as empty; the unsigned difference would wrap to a huge total.
        m_total += range.second > range.first ? range.second - range.first : 0;
    }
    // Started last, when the total and all that Run uses are set.
    m_thread = std::thread([this] { Run(); });
}

CLogScan::~CLogScan() {
    Cancel();
    Wait();
}

void CLogScan::Wait() {
    if (m_thread.joinable()) {
        m_thread.join();
    }
}

void CLogScan::Run() {
    for (const Range& range : m_ranges) {
        bool stopped = false;
        std::uint64_t unreadEnd = 0;
        if (!Read(m_spans, range.first, range.second, m_cancel, m_visited, m_visit, stopped,
                  unreadEnd)) {
            // Load and store need no exchange loop, as only this thread writes the value.
            m_unreadEnd.store(std::max(m_unreadEnd.load(std::memory_order_relaxed), unreadEnd),
                              std::memory_order_release);
        }
        if (stopped || m_cancel.load(std::memory_order_relaxed) ||
            (m_rangeDone && !m_rangeDone())) {
            break;
        }
    }
    // Set last, also after a stop or failure: whoever sees it true sees all that the callbacks
    // wrote.
    m_done.store(true, std::memory_order_release);
}
