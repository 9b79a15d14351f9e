// Saving the log as it stands when the save starts: the text as shown (UTF-8), CSV with every
// field of each message shown, or the capture of every message kept. The messages and the views
// are those of that moment, whatever arrives, switches or is dropped for the budget meanwhile.
// Written a slice at a time, so that the window goes on between slices, into a file beside the
// chosen one that takes its name, through to the disk, only once all is written: a save that is
// cancelled or fails leaves no part of a file under that name.
#pragma once

#include "log/CaptureFormat.h"
#include "log/LogFilter.h"
#include "log/LogFormatter.h"
#include "platform/AsideFile.h"
#include "platform/CString.h"

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

class CStoredLog;

// As the save dialog lists them.
enum class LogFormat { Text = 1, Csv = 2, Capture = 3 };

class CLogExport {
public:
    CLogExport(CStoredLog& log, LogFormat format, std::filesystem::path path);
    // An export not finished takes its file aside with it.
    ~CLogExport();
    CLogExport(const CLogExport&) = delete;
    CLogExport& operator=(const CLogExport&) = delete;

    // Writes on until the time is up; false once all is written or it failed.
    bool Step(std::chrono::steady_clock::time_point until);
    // Gives the file its name; false (and Error()) when it could not.
    bool Finish();
    // Abandons it: the file aside goes.
    void Cancel();

    // Messages written, of how many.
    std::uint64_t Done() const { return m_next - m_first; }
    std::uint64_t Total() const { return m_end - m_first; }
    // The failure, in words (UTF-8); empty while all is well.
    const std::string& Error() const { return m_error; }

private:
    void Fail(const std::string& what);
    void WriteRecords(std::uint64_t count);
    void WriteLine(const pelko_log::LogRecord& record);
    void WriteCsvRow(const pelko_log::LogRecord& record);

    CStoredLog& m_log;
    LogFormat m_format;
    std::filesystem::path m_path;
    CAsideFile m_aside; // where it is written until it takes its name
    // The snapshot: records [m_first, m_end), under these views and this filter (text and CSV).
    LogViews m_views;
    std::unique_ptr<CLogFilter> m_filter;
    std::uint64_t m_first = 0;
    std::uint64_t m_next = 0;
    std::uint64_t m_end = 0;
    CString m_notice;             // the text's first line, when the log has one
    std::int64_t m_firstTime = 0; // what Time Since First counts from
    std::int64_t m_previous = 0;  // the last line's time, for Time Since Previous
    bool m_anyLine = false;
    bool m_done = false;
    std::string m_error;
    std::vector<pelko_log::LogRecord> m_records;
    std::string m_buffer;
};
