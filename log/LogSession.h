// The log of a window's run, without the window: each message's record built as it came or went,
// kept in the stored log in the order of the times they carry and, while one runs, in a
// recording; written through to the disk once a tick. What the window shows and tells the user
// stays the window's.
#pragma once

#include "log/CaptureFormat.h"
#include "log/LogRecording.h"
#include "log/StoredLog.h"
#include "platform/CString.h"
#include "platform/Types.h"

#include <cstdint>
#include <deque>
#include <filesystem>
#include <memory>
#include <string>

namespace pelko_log {
struct StoreOptions;
}
struct ReceivedMessage;

class CLogSession {
public:
    CLogSession();
    ~CLogSession();
    CLogSession(const CLogSession&) = delete;
    CLogSession& operator=(const CLogSession&) = delete;

    // A new, empty log in a new store; lines sent and still waiting behind replies are kept in
    // it, after those replies.
    void Open(const pelko_log::StoreOptions& options);
    // The run's end: the recording is handed to the system, the store's files go.
    void Close();
    CStoredLog& Log() { return m_log; }

    // A message received, kept after the lines sent before it came.
    void Received(const ReceivedMessage& message);
    // A line the user sent, as it went: its header's id and reply port, its payload. Kept now,
    // unless replies that came before it still wait to be taken (repliesWaiting): then it waits
    // with them, and true means it was kept now.
    bool Sent(std::uint32_t address, int port, std::uint32_t id, int localPort, const BYTE* payload,
              int length, bool repliesWaiting);
    // Keeps the lines waiting that went out at or before the time.
    void KeepSentUntil(std::int64_t time);

    // Records every message kept from now on into the file; the failure in words, or empty.
    // Decided on the file as target found it (what the user agreed to), or as it is now.
    std::string StartRecording(const std::filesystem::path& path, RecordFormat format,
                               const RecordTarget& target);
    std::string StartRecording(const std::filesystem::path& path, RecordFormat format);
    void StopRecording();
    const CLogRecording* Recording() const { return m_recording.get(); }

    // Once a tick: what was kept since the last goes through to the disk, and to the recording.
    struct Flushed {
        std::string storeFailure;     // the store's first failure, told once (UTF-8)
        std::string recordingFailure; // the recording's; it has ended
    };
    Flushed Flush();

private:
    // m_record with its display text: in the log, and in the recording if one runs.
    void Keep(const CString& text);

    struct SentLine {
        pelko_log::LogRecord record;
        CString text;
    };
    CStoredLog m_log;
    std::unique_ptr<CLogRecording> m_recording;
    pelko_log::LogRecord m_record; // each message's, its memory used again
    std::deque<SentLine> m_sentWaiting;
    bool m_kept = false;     // a record came since the last flush
    bool m_reported = false; // the store's failure has been told
};
