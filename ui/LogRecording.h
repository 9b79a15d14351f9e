// Recording: from the moment the user starts it, every message logged is also added to a file
// the user named, as text with its time and sender or as a capture; handed to the system at
// least once a second (each tick). An existing file is added to, never overwritten.
#pragma once

#include "log/CaptureFormat.h"
#include "platform/CString.h"

#include <filesystem>
#include <fstream>
#include <string>

// As the record dialog lists them.
enum class RecordFormat { Text = 1, Capture = 2 };

class CLogRecording {
public:
    // Opens the file to add to (made when missing); Error() says why not. A capture is added
    // to only when the file is one.
    CLogRecording(std::filesystem::path path, RecordFormat format);
    ~CLogRecording();
    CLogRecording(const CLogRecording&) = delete;
    CLogRecording& operator=(const CLogRecording&) = delete;

    // A message logged: its display text and its record.
    void Add(const CString& text, const pelko_log::LogRecord& record);
    // Hands what is held to the system; false once writing failed.
    bool Flush();

    const std::filesystem::path& Path() const { return m_path; }
    // The failure, in words (UTF-8); empty while all is well.
    const std::string& Error() const { return m_error; }

private:
    void Fail(const std::string& what);

    std::filesystem::path m_path;
    RecordFormat m_format;
    std::ofstream m_file;
    std::string m_held;
    std::string m_error;
};
