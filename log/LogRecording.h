// Recording: from the moment the user starts it, every message logged is also added to a file
// the user named, as text with its time and sender or as a capture; handed to the system at
// least once a second (each tick). An existing file is added to, never overwritten.
#pragma once

#include "log/CaptureFormat.h"
#include "platform/CString.h"

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>

// As the record dialog lists them.
enum class RecordFormat { Text = 1, Capture = 2 };

// What a file to record to holds already.
struct RecordTarget {
    bool exists = false;
    std::uint64_t size = 0;
    bool capture = false; // a capture of any kind (pcap or pcapng): no text goes into it
    bool ours = false;    // begins as this program's captures do: records can be added to it
    // A capture's bytes up to the end of its last whole record: less than size when a recording
    // was cut off in the middle of one (killed, or a full disk).
    std::uint64_t whole = 0;
};

class CLogRecording {
public:
    static RecordTarget Inspect(const std::filesystem::path& path);
    // Why nothing of that format can be added to the file (UTF-8), or empty when it can.
    static std::string Refusal(const RecordTarget& target, RecordFormat format);

    // Opens the file to add to (made when missing); Error() says why not. A capture is added
    // to only when the file is one of this program's kind, after its last whole record (what
    // follows it is cut off); text is never added to a capture. Decided on the file as target
    // found it (what the user was told of it): a file that changed since is left as it is.
    CLogRecording(std::filesystem::path path, RecordFormat format, const RecordTarget& target);
    // The same on the file as it is now.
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
    std::FILE* m_file = nullptr;
    std::string m_held;
    std::string m_error;
};
