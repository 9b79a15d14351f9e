// The log's lines as the window shows them: each message's display text, read back from the
// log's store on disk when scrolled to, the newest also held in memory. Memory keeps an index
// of the store and the newest lines, not the log. When the store cannot be written, the newest
// lines go on from memory alone, within a bound, after a line that says how many are not kept.
#pragma once

#include "platform/LogLineSource.h"

#include <cstdint>
#include <deque>
#include <filesystem>
#include <memory>

namespace pelko_log {
class LogStore;
struct LogRecord;
struct StoreOptions;
} // namespace pelko_log

class CStoredLog final : public CLogLineSource {
public:
    CStoredLog();
    ~CStoredLog();
    CStoredLog(const CStoredLog&) = delete;
    CStoredLog& operator=(const CStoredLog&) = delete;

    // A new, empty log kept in a new store; Close() ends it normally (its files go).
    void Open(const pelko_log::StoreOptions& options);
    void Close();
    // A message as the window shows it: its line and its whole record.
    void Add(CString line, const pelko_log::LogRecord& record);
    // Writes what is held through to the disk.
    void Flush();
    // The store's first failure (UTF-8); empty while all is well.
    std::string Error() const;
    // Lines logged, kept or not.
    INT_PTR Count() const { return m_count; }

    INT_PTR First() override;
    INT_PTR End() override { return m_count + 1; }
    CString Notice() override;
    void GetLines(INT_PTR first, int count, std::vector<CString>& lines) override;

private:
    bool MemoryOnly() const;

    std::unique_ptr<pelko_log::LogStore> m_store;
    std::deque<CString> m_tail; // the newest lines, from m_tailFirst on
    INT_PTR m_tailFirst = 0;
    INT_PTR m_tailChars = 0;
    INT_PTR m_count = 0;
};
