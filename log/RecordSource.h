// Where a log's records are read back from: this run's store, or a capture file opened to be
// looked at. The stored log reads either through this.
#pragma once

#include "log/CaptureFormat.h"
#include "log/CaptureReader.h"

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace pelko_log {

// A file of the records and those of them the system has: what a reader on another thread may
// read from it.
struct StoreSpan {
    std::filesystem::path path;
    std::uint64_t first = 0; // the number of its first record
    std::uint64_t records = 0;
    // Where its first record begins; without a section, the file is the store's own, read from
    // its start.
    CapturePlace place;
};

class RecordSource {
public:
    virtual ~RecordSource() = default;

    // Records [FirstKept(), Readable()) can be read back; those before FirstKept() are gone.
    virtual std::uint64_t FirstKept() const = 0;
    virtual std::uint64_t Readable() const = 0;
    // Records a failure of the disk cannot take any more.
    virtual std::uint64_t Flushed() const = 0;
    // A failure to keep records (UTF-8); empty while all is well.
    virtual const std::string& Error() const = 0;
    // Appends records [first, first + count); false when some are gone or cannot be read.
    virtual bool Read(std::uint64_t first, std::size_t count, std::vector<LogRecord>& records) = 0;
    // The files and their records as far as the system has them, for readers on other threads.
    virtual std::vector<StoreSpan> Snapshot() const = 0;
    // Records from first on stay until Release(): a save reads them.
    virtual void Hold(std::uint64_t first) = 0;
    virtual void Release() = 0;
    // The most the records' files may take; 0: no bound.
    virtual std::uint64_t BudgetBytes() const = 0;
};

} // namespace pelko_log
