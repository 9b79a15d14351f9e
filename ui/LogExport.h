// Saving the log as it stands: the text as shown (UTF-8), CSV with every field of each message
// shown, or the capture of every message kept. Written a slice at a time, so that the window
// goes on between slices, into a file beside the chosen one that takes its name only once all
// is written: a save that is cancelled or fails leaves no part of a file under that name.
#pragma once

#include "log/CaptureFormat.h"

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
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

    // Lines or messages written, of how many.
    std::uint64_t Done() const { return m_next - m_first; }
    std::uint64_t Total() const { return m_end - m_first; }
    // The failure, in words (UTF-8); empty while all is well.
    const std::string& Error() const { return m_error; }

private:
    void Fail(const std::string& what);
    void WriteText(std::uint64_t count);
    void WriteRecords(std::uint64_t count);

    CStoredLog& m_log;
    LogFormat m_format;
    std::filesystem::path m_path;
    std::filesystem::path m_aside;
    std::ofstream m_out;
    std::uint64_t m_first = 0; // lines (text) or records (CSV, capture)
    std::uint64_t m_next = 0;
    std::uint64_t m_end = 0;
    bool m_notice = false; // the text's notice line is still to be written
    bool m_done = false;
    std::string m_error;
    std::vector<pelko_log::LogRecord> m_records;
    std::string m_buffer;
};

// A CSV field as RFC 4180 quotes it: in quotes, quotes doubled, when it holds a comma, a quote or
// a line break.
std::string CsvField(const std::string& text);
