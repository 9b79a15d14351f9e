// A capture file opened to be looked at, as the stored log reads its records: a thread of its
// own reads the file once, keeps where every 64th message begins, and hands over what the log's
// numbering needs of each (its time, the length of its text, its direction). Records are then
// read back from those places. Memory holds the places, never the messages. A file that another
// program still writes can be followed as it grows.
#pragma once

#include "log/CaptureReader.h"
#include "log/LogFormatter.h"
#include "log/RecordSource.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace pelko_log {

class CaptureIndex final : public RecordSource {
public:
    // A message as the log's numbering counts it.
    using Indexed = LogLineSize;
    enum class State {
        Reading,
        End,    // every record was read
        CutOff, // the file ends within a record
        Broken, // the rest cannot be read: Progress().error says why
    };
    struct Progress {
        State state = State::Reading;
        std::uint64_t bytesRead = 0;
        std::uint64_t fileBytes = 0;
        CaptureCounts counts;
        std::string error;
        // Read to its end, the file has grown since: another program writes it.
        bool grew = false;
    };

    // Opens the file and starts reading it; null with the reason in words when it is no capture
    // that can be read. localAddresses: the host's, which tell sent messages of other programs'
    // captures.
    static std::unique_ptr<CaptureIndex> Open(const std::filesystem::path& path,
                                              std::vector<std::uint32_t> localAddresses,
                                              std::string& error);
    ~CaptureIndex() override;
    CaptureIndex(const CaptureIndex&) = delete;
    CaptureIndex& operator=(const CaptureIndex&) = delete;

    const std::filesystem::path& Path() const { return m_path; }
    bool IsPelkoCapture() const { return m_pelko; }
    // Moves up to `most` messages the reading found to out; they become readable records.
    void Take(std::vector<Indexed>& out, std::size_t most);
    // Messages found and not taken yet.
    bool HasFound() const;
    Progress GetProgress() const;
    // At the end, reads on as the file grows (as tail -f does), or stops doing so.
    void Follow(bool on) { m_follow.store(on); }
    bool Following() const { return m_follow.load(); }

    std::uint64_t FirstKept() const override { return 0; }
    std::uint64_t Readable() const override { return m_taken; }
    std::uint64_t Flushed() const override { return m_taken; }
    const std::string& Error() const override { return m_noError; }
    bool Read(std::uint64_t first, std::size_t count, std::vector<LogRecord>& records) override;
    std::vector<StoreSpan> Snapshot() const override;
    void Hold(std::uint64_t) override {}
    void Release() override {}
    std::uint64_t BudgetBytes() const override { return 0; }

private:
    CaptureIndex() = default;
    // The place of record index * 64; with the lock held.
    CapturePlace PlaceOf(std::size_t index) const;
    void Run();

    std::filesystem::path m_path;
    bool m_pelko = false;
    std::unique_ptr<CaptureReader> m_indexer;       // on the reading's thread
    std::unique_ptr<CaptureReader> m_reader;        // on the window's
    std::uint64_t m_readerNext = ~std::uint64_t{0}; // the record m_reader gives next
    mutable std::mutex m_lock;
    // Where records 0, 64, 128... begin (and the time a simple block there takes), and the
    // sections from the place of an index on.
    std::deque<std::pair<std::uint64_t, std::int64_t>> m_offsets;
    std::vector<std::pair<std::size_t, std::shared_ptr<const CaptureSection>>> m_sections;
    std::deque<Indexed> m_found;
    Progress m_progress;
    std::uint64_t m_taken = 0; // records handed over: the window's
    std::atomic<bool> m_follow{false};
    std::atomic<bool> m_stopping{false};
    std::string m_noError;
    std::thread m_thread;
};

} // namespace pelko_log
