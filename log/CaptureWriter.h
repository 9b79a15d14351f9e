// One capture file being written: its header, then records; what the system said when it could
// not write.
#pragma once

#include "log/CaptureFormat.h"

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>

namespace pelko_log {

class CaptureWriter {
public:
    CaptureWriter() = default;
    ~CaptureWriter() { Close(); }
    CaptureWriter(const CaptureWriter&) = delete;
    CaptureWriter& operator=(const CaptureWriter&) = delete;

    // Makes the file (the user's alone; refused when the name exists) and writes its header.
    bool Open(const std::filesystem::path& path);
    bool IsOpen() const { return m_file != nullptr; }
    // Records, as AppendRecord lays them out; held by the C library until Flush.
    bool Write(const std::vector<std::uint8_t>& bytes);
    bool Append(const LogRecord& record);
    // To the system (a killed program loses nothing written); with toDisk, through to the disk
    // (a power cut loses nothing written).
    bool Flush(bool toDisk);
    // What was handed to the system, through to the disk; 0 or the system's errno. It may run on
    // another thread than the writes (the C library locks the file), never with Open or Close.
    int SyncToDisk();
    // A failure found elsewhere (an errno value), kept as Error() says.
    void Report(int error) { Fail(error); }
    void Close();

    const std::filesystem::path& Path() const { return m_path; }
    std::uint64_t Bytes() const { return m_bytes; }
    // The first failure: the file and the system's reason; empty while all is well.
    const std::string& Error() const { return m_error; }

private:
    bool Fail(int error);

    std::FILE* m_file = nullptr;
    std::filesystem::path m_path;
    std::uint64_t m_bytes = 0;
    std::vector<std::uint8_t> m_record;
    std::string m_error;
};

} // namespace pelko_log
