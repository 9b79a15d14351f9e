/*
 * Writes through the C library's buffer and keeps the first failure in m_error, after which Write
 * and Flush refuse, so that nothing is put behind a record that may be half written. Open comes
 * first, and Append goes through Write, which counts only bytes taken in full.
 */
#include "log/CaptureWriter.h"

#include "platform/Files.h"
#include "platform/LogFiles.h"

#include <cerrno>
#include <cstring>

namespace pelko_log {

bool CaptureWriter::Open(const std::filesystem::path& path) {
    Close();
    m_path = path;
    m_bytes = 0;
    std::error_code error;
    m_file = OpenFile(path, FileOpen::CreatePrivate, error);
    if (m_file == nullptr) {
        return Fail(error.value());
    }
    // A capture from the start, before anything comes.
    return Write(CaptureFileHeader()) && Flush(false);
}

bool CaptureWriter::Write(const std::vector<std::uint8_t>& bytes) {
    if (m_file == nullptr || !m_error.empty()) {
        return false;
    }
    // Cleared because a short write need not set errno, and an old value would be reported; if it
    // stays 0, a full disk is assumed.
    errno = 0;
    if (std::fwrite(bytes.data(), 1, bytes.size(), m_file) != bytes.size()) {
        return Fail(errno != 0 ? errno : ENOSPC);
    }
    m_bytes += bytes.size();
    return true;
}

bool CaptureWriter::Append(const LogRecord& record) {
    m_record.clear();
    AppendRecord(m_record, record);
    return Write(m_record);
}

bool CaptureWriter::Flush(bool toDisk) {
    if (m_file == nullptr || !m_error.empty()) {
        return false;
    }
    errno = 0;
    const bool flushed = toDisk ? SyncFileToDisk(m_file) : std::fflush(m_file) == 0;
    return flushed || Fail(errno != 0 ? errno : EIO);
}

// Leaves m_error alone, as the writing thread may be reading it meanwhile; the caller can hand the
// result to Report.
int CaptureWriter::SyncToDisk() {
    if (m_file == nullptr) {
        return 0;
    }
    errno = 0;
    return SyncFileToDisk(m_file) ? 0 : (errno != 0 ? errno : EIO);
}

void CaptureWriter::Close() {
    if (m_file != nullptr) {
        std::fclose(m_file);
        m_file = nullptr;
    }
}

bool CaptureWriter::Fail(int error) {
    if (m_error.empty()) {
        const std::u8string name = m_path.u8string();
        m_error = std::string(name.begin(), name.end()) + ": " + std::strerror(error);
    }
    return false;
}

} // namespace pelko_log
