#include "log/LogStore.h"

#include "platform/Files.h"
#include "platform/LogFiles.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <ctime>
#include <set>
#include <string_view>
#include <system_error>

namespace pelko_log {

namespace {

namespace fs = std::filesystem;

constexpr std::uint64_t kMaxBudget = 10ull << 30;
constexpr std::size_t kWriteAt = 256 << 10; // held bytes written at once past this
constexpr char kPrefix[] = "pelko-";
constexpr char kExtension[] = ".pcap";
constexpr char kLockExtension[] = ".lock";

std::uint64_t SizeOf(const fs::path& file) {
    std::error_code error;
    const auto size = fs::file_size(file, error);
    return error ? 0 : size;
}

std::string Utf8Name(const fs::path& path) {
    const std::u8string name = path.u8string();
    return std::string(name.begin(), name.end());
}

bool IsNumber(std::string_view text) {
    return !text.empty() &&
           std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// A run's name as a store makes it: pelko-YYYYMMDD-HHMMSS-PROCESS, and -N after it for a later
// store of the process.
bool IsRunName(std::string_view name) {
    if (!name.starts_with(kPrefix)) {
        return false;
    }
    name.remove_prefix(sizeof kPrefix - 1);
    const std::size_t lengths[] = {8, 6, 0, 0}; // 0: any
    std::size_t fields = 0;
    for (;;) {
        const std::size_t dash = name.find('-');
        const std::string_view field = name.substr(0, dash);
        if (fields == std::size(lengths) || !IsNumber(field) ||
            (lengths[fields] != 0 && field.size() != lengths[fields])) {
            return false;
        }
        ++fields;
        if (dash == std::string_view::npos) {
            return fields >= 3;
        }
        name.remove_prefix(dash + 1);
    }
}

// The name of a run's segment: the run's, a dash, and the segment's number (5 digits or more).
bool IsCaptureName(const fs::path& file) {
    const std::string name = Utf8Name(file.filename());
    if (!name.ends_with(kExtension)) {
        return false;
    }
    const std::string_view stem(name.data(), name.size() - (sizeof kExtension - 1));
    const std::size_t dash = stem.rfind('-');
    return dash != std::string_view::npos && stem.size() - dash > 5 &&
           IsNumber(stem.substr(dash + 1)) && IsRunName(stem.substr(0, dash));
}

bool IsLockName(const fs::path& file) {
    const std::string name = Utf8Name(file.filename());
    return name.ends_with(kLockExtension) &&
           IsRunName(std::string_view(name).substr(0, name.size() - (sizeof kLockExtension - 1)));
}

} // namespace

LogStore::LogStore(StoreOptions options) : m_options(std::move(options)) {
    std::error_code error;
    if (!MakePrivateFolder(m_options.folder, error)) {
        Fail(Utf8Name(m_options.folder) + ": " + error.message());
        return;
    }
    const std::time_t started = std::time(nullptr);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", std::localtime(&started));
    const std::string run =
        std::string(kPrefix) + stamp + "-" + std::to_string(CurrentProcessNumber());
    // Held before this run has a file: another run sees its files only while it lives. Every
    // store of this process takes a number of its own: one made again in the same second (Clear
    // Log) never meets the last one's names, which a sweep may still be looking at or Windows
    // still be removing.
    static std::atomic<unsigned> stores{0};
    for (int attempt = 1;; ++attempt) {
        const unsigned n = ++stores;
        m_name = n == 1 ? run : run + "-" + std::to_string(n);
        const fs::path lock = m_options.folder / (m_name + kLockExtension);
        if (m_lock.Hold(lock, error)) {
            break;
        }
        if (error != std::errc::file_exists || attempt == 100) {
            Fail(Utf8Name(lock) + ": " + error.message());
            return;
        }
    }
    m_budget = m_options.budgetBytes;
    if (m_budget == 0) {
        const fs::space_info space = fs::space(m_options.folder, error);
        m_budget = error ? kMaxBudget : std::min(kMaxBudget, space.available / 4);
    }
    // Segments small enough that the budget holds several: the oldest then goes a piece at a
    // time.
    m_options.segmentBytes =
        std::min(m_options.segmentBytes, std::max<std::uint64_t>(m_budget / 8, 1));
    AdoptLeftovers();
    OpenSegment();
}

LogStore::~LogStore() {
    if (m_reader != nullptr) {
        std::fclose(m_reader);
    }
    m_sync.Wait();
    m_writer.Close();
    for (const Segment& segment : m_segments) {
        Remove(segment.path, segment.bytes);
    }
    // What the system keeps still (open elsewhere) is a leftover for the next run to remove: its
    // lock file stays to say so.
    RemoveStuck();
    if (std::any_of(m_stuck.begin(), m_stuck.end(),
                    [&](const Stuck& stuck) { return IsOwn(stuck.path); })) {
        m_lock.Leave();
    }
}

void LogStore::AdoptLeftovers() {
    std::error_code error;
    const auto now = fs::file_time_type::clock::now();
    for (const fs::path& file : CaptureFiles(m_options.folder)) {
        // Only a run's files: its lock file stays until the last of them goes, so a file named
        // like one without it is the user's own. A run that holds its lock is alive: its files
        // are its own.
        const fs::path lock = RunLockOf(file);
        if (!fs::is_regular_file(fs::symlink_status(lock, error)) || CRunLock::IsHeld(lock)) {
            continue;
        }
        const std::uint64_t size = SizeOf(file);
        const auto written = fs::last_write_time(file, error);
        if (!error && now - written > m_options.keepLeftovers) {
            Remove(file, size);
            continue;
        }
        m_leftovers.push_back({file, size});
        m_leftoverBytes += size;
    }
    // Locks of runs that are gone and left no file (a run that is starting holds its own).
    std::set<fs::path> withFiles;
    std::vector<fs::path> locks;
    for (const auto& entry : fs::directory_iterator(m_options.folder, error)) {
        if (IsCaptureName(entry.path())) {
            withFiles.insert(RunLockOf(entry.path()));
        } else if (IsLockName(entry.path())) {
            locks.push_back(entry.path());
        }
    }
    for (const fs::path& lock : locks) {
        // This run's own lock is no gone run's, whatever a file system's locks say.
        if (withFiles.count(lock) == 0 && Utf8Name(lock.stem()) != m_name) {
            CRunLock::RemoveIfStale(lock);
        }
    }
}

bool LogStore::IsOwn(const fs::path& file) const {
    return Utf8Name(RunLockOf(file).stem()) == m_name;
}

void LogStore::ForgetRunOf(const fs::path& file) {
    // This run's lock goes as it ends; a gone run's, with the last of its files.
    const fs::path lock = RunLockOf(file);
    if (IsOwn(file) ||
        std::any_of(m_leftovers.begin(), m_leftovers.end(),
                    [&](const Leftover& other) { return RunLockOf(other.path) == lock; }) ||
        std::any_of(m_stuck.begin(), m_stuck.end(),
                    [&](const Stuck& other) { return RunLockOf(other.path) == lock; })) {
        return;
    }
    CRunLock::RemoveIfStale(lock);
}

fs::path LogStore::RunLockOf(const fs::path& capture) {
    // pelko-DATE-TIME-PROCESS-NNNNN.pcap belongs to pelko-DATE-TIME-PROCESS.
    std::string run = capture.stem().string();
    const std::size_t dash = run.rfind('-');
    if (dash != std::string::npos && dash > std::strlen(kPrefix)) {
        run.resize(dash);
    }
    return capture.parent_path() / (run + kLockExtension);
}

void LogStore::Release() {
    m_held = ~std::uint64_t{0};
    MakeRoom(0);
}

std::vector<fs::path> LogStore::Segments() const {
    std::vector<fs::path> paths;
    for (const Segment& segment : m_segments) {
        paths.push_back(segment.path);
    }
    return paths;
}

std::vector<StoreSpan> LogStore::Snapshot() const {
    std::vector<StoreSpan> spans;
    std::uint64_t first = m_dropped;
    for (const Segment& segment : m_segments) {
        if (first >= m_written) {
            break;
        }
        spans.push_back({segment.path, first, std::min(segment.records, m_written - first), {}});
        first += segment.records;
    }
    return spans;
}

std::vector<fs::path> LogStore::CaptureFiles(const fs::path& folder) {
    std::vector<std::pair<fs::file_time_type, fs::path>> found;
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(folder, error)) {
        if (entry.is_regular_file(error) && IsCaptureName(entry.path())) {
            found.emplace_back(entry.last_write_time(error), entry.path());
        }
    }
    // By time, then by name (a run's segments are numbered in order).
    std::sort(found.begin(), found.end());
    std::vector<fs::path> files;
    for (auto& [time, path] : found) {
        files.push_back(std::move(path));
    }
    return files;
}

std::vector<LogRecord> LogStore::ReadFile(const fs::path& file) {
    std::vector<LogRecord> records;
    std::error_code error;
    std::FILE* in = OpenFile(file, FileOpen::Read, error);
    if (in == nullptr) {
        return records;
    }
    std::vector<std::uint8_t> bytes;
    std::uint8_t chunk[1 << 16];
    for (std::size_t n; (n = std::fread(chunk, 1, sizeof chunk, in)) > 0;) {
        bytes.insert(bytes.end(), chunk, chunk + n);
    }
    std::fclose(in);
    if (!IsCaptureFileHeader(bytes)) {
        return records;
    }
    std::span<const std::uint8_t> rest(bytes);
    rest = rest.subspan(kFileHeaderSize);
    std::size_t used = 0;
    while (auto record = ReadRecord(rest, used)) {
        records.push_back(std::move(*record));
        rest = rest.subspan(used);
    }
    return records;
}

bool LogStore::OpenSegment() {
    m_sync.Wait();
    m_writer.Close();
    // Numbered over the run, never again after a drop: a run's files sort in their order.
    const std::uint64_t number = ++m_segmentCount;
    char suffix[24];
    std::snprintf(suffix, sizeof suffix, "-%05llu", static_cast<unsigned long long>(number));
    const fs::path path = m_options.folder / (m_name + suffix + kExtension);
    MakeRoom(kFileHeaderSize);
    // Made new (a name that exists is refused, never overwritten).
    const bool opened = m_writer.Open(path);
    if (m_writer.IsOpen()) {
        m_segments.push_back({path, m_writer.Bytes(), 0, number});
        m_usedBytes += m_writer.Bytes();
    }
    if (!opened) {
        Fail(m_writer.Error());
    }
    return opened;
}

bool LogStore::Write(const std::vector<std::uint8_t>& bytes) {
    if (bytes.empty()) {
        return true;
    }
    if (!m_writer.Write(bytes)) {
        Fail(m_writer.Error());
        return false;
    }
    m_segments.back().bytes += bytes.size();
    m_usedBytes += bytes.size();
    m_unflushed = true;
    return true;
}

bool LogStore::Append(const LogRecord& record) {
    ++m_appended;
    if (!m_error.empty()) {
        ++m_notKept;
        return false;
    }
    const std::uint64_t size = RecordSize(record.datagram.size());
    Segment* open = &m_segments.back();
    if (open->bytes + m_pending.size() + size > m_options.segmentBytes && open->records > 0) {
        if (!Flush() || !OpenSegment()) {
            ++m_notKept;
            return false;
        }
        open = &m_segments.back();
    }
    MakeRoom(m_pending.size() + size);
    if (m_kept % kSpotRecords == 0) {
        m_spots.push_back({open->number, open->bytes + m_pending.size()});
    }
    AppendRecord(m_pending, record);
    ++open->records;
    ++m_kept;
    // Large enough to hand to the system now; through to the disk only at the next Flush.
    if (m_pending.size() >= kWriteAt) {
        const bool written = Write(m_pending);
        m_pending.clear();
        return written;
    }
    return true;
}

bool LogStore::Flush() {
    if (!m_error.empty() || !m_writer.IsOpen()) {
        return false;
    }
    const bool written = Write(m_pending);
    m_pending.clear();
    if (!written) {
        return false;
    }
    if (!m_writer.Flush(false)) {
        Fail(m_writer.Error());
        return false;
    }
    m_unflushed = false;
    m_written = m_kept;
    if (const int error = m_sync.TakeError()) {
        m_writer.Report(error);
        Fail(m_writer.Error());
        return false;
    }
    m_sync.Request(m_writer);
    return true;
}

bool LogStore::ReadBytes(const Segment& segment, std::uint64_t offset, std::size_t size,
                         std::uint8_t* out) {
    const bool open = &segment == &m_segments.back();
    if (open && offset >= segment.bytes) {
        const std::uint64_t at = offset - segment.bytes;
        if (at + size > m_pending.size()) {
            return false;
        }
        std::copy_n(m_pending.begin() + static_cast<std::ptrdiff_t>(at), size, out);
        return true;
    }
    if (offset + size > segment.bytes) {
        return false;
    }
    if (open && m_unflushed && m_error.empty()) {
        if (!m_writer.Flush(false)) {
            return false;
        }
        m_unflushed = false;
    }
    if (m_reader == nullptr || m_readerSegment != segment.number) {
        if (m_reader != nullptr) {
            std::fclose(m_reader);
        }
        std::error_code error;
        m_reader = OpenFile(segment.path, FileOpen::Read, error);
        m_readerSegment = segment.number;
        m_readerAt = 0;
        if (m_reader == nullptr) {
            return false;
        }
    }
    std::clearerr(m_reader); // the segment may have grown since the last read
    // Reads in order need no seek (on Windows each asks the system): the C library's buffer
    // serves them.
    if (m_readerAt != offset) {
        if (fseeko(m_reader, static_cast<off_t>(offset), SEEK_SET) != 0) {
            m_readerAt = ~std::uint64_t{0};
            return false;
        }
        m_readerAt = offset;
    }
    const bool read = std::fread(out, 1, size, m_reader) == size;
    m_readerAt = read ? offset + size : ~std::uint64_t{0};
    return read;
}

bool LogStore::Read(std::uint64_t first, std::size_t count, std::vector<LogRecord>& records) {
    if (first < m_dropped || first + count > Readable() || m_segments.empty()) {
        return false;
    }
    // From the nearest spot before, or from the oldest segment's first record.
    std::uint64_t skip = first - m_dropped;
    std::size_t index = 0;
    std::uint64_t offset = kFileHeaderSize;
    if (first / kSpotRecords >= m_firstSpot) {
        const Spot& spot = m_spots[first / kSpotRecords - m_firstSpot];
        skip = first % kSpotRecords;
        index = static_cast<std::size_t>(spot.segment - m_segments.front().number);
        offset = spot.offset;
    }
    std::vector<std::uint8_t> bytes;
    while (count > 0) {
        if (index >= m_segments.size()) {
            return false;
        }
        const Segment& segment = m_segments[index];
        const bool open = index + 1 == m_segments.size();
        if (offset >= segment.bytes + (open ? m_pending.size() : 0)) {
            ++index;
            offset = kFileHeaderSize;
            continue;
        }
        bytes.resize(kRecordHeaderSize);
        if (!ReadBytes(segment, offset, kRecordHeaderSize, bytes.data())) {
            return false;
        }
        const std::size_t length = RecordDataLength(bytes.data());
        if (length > kMaxRecordData) {
            return false;
        }
        if (skip == 0) {
            bytes.resize(kRecordHeaderSize + length);
            if (!ReadBytes(segment, offset + kRecordHeaderSize, length,
                           bytes.data() + kRecordHeaderSize)) {
                return false;
            }
            std::size_t used = 0;
            auto record = ReadRecord(bytes, used);
            if (!record) {
                return false;
            }
            records.push_back(std::move(*record));
            --count;
        } else {
            --skip;
        }
        offset += kRecordHeaderSize + length;
    }
    return true;
}

bool LogStore::Remove(const fs::path& file, std::uint64_t bytes) {
    std::error_code error;
    fs::remove(file, error);
    if (error) {
        m_stuck.push_back({file, bytes});
        m_stuckBytes += bytes;
        return false;
    }
    return true;
}

void LogStore::RemoveStuck() {
    for (std::size_t left = m_stuck.size(); left > 0; --left) {
        Stuck stuck = std::move(m_stuck.front());
        m_stuck.pop_front();
        m_stuckBytes -= stuck.bytes;
        if (Remove(stuck.path, stuck.bytes)) {
            ForgetRunOf(stuck.path);
        }
    }
}

void LogStore::MakeRoom(std::uint64_t bytes) {
    if (!m_stuck.empty() && UsedBytes() + bytes > m_budget) {
        RemoveStuck();
    }
    // Earlier runs' files first, then this run's closed segments; never the open one, nor one
    // that holds records a save still reads.
    while (UsedBytes() + bytes > m_budget) {
        if (!m_leftovers.empty()) {
            const Leftover oldest = m_leftovers.front();
            m_leftovers.pop_front();
            m_leftoverBytes -= oldest.bytes;
            if (Remove(oldest.path, oldest.bytes)) {
                ForgetRunOf(oldest.path);
            }
        } else if (m_segments.size() > 1 && m_dropped + m_segments.front().records <= m_held) {
            const Segment oldest = m_segments.front();
            m_segments.pop_front();
            if (m_reader != nullptr && m_readerSegment == oldest.number) {
                std::fclose(m_reader); // Windows removes no file that is open
                m_reader = nullptr;
            }
            m_usedBytes -= oldest.bytes;
            Remove(oldest.path, oldest.bytes);
            m_dropped += oldest.records;
            while (!m_spots.empty() && m_firstSpot * kSpotRecords < m_dropped) {
                m_spots.pop_front();
                ++m_firstSpot;
            }
        } else {
            break; // one segment larger than the budget: it stays
        }
    }
}

void LogStore::Fail(const std::string& error) {
    if (m_error.empty()) {
        m_error = error;
    }
}

} // namespace pelko_log
