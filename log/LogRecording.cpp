#include "log/LogRecording.h"

#include "log/LogFormatter.h"
#include "log/Utf8.h"
#include "platform/Files.h"
#include "transport/TerminalDatagram.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

namespace {

// What a recorded line shows, whatever the window's views: the time and the sender.
constexpr LogViews kRecorded{LogTime::OfDay, true, false, true};

} // namespace

RecordTarget CLogRecording::Inspect(const std::filesystem::path& path) {
    RecordTarget target;
    std::error_code error;
    std::FILE* file = OpenFile(path, FileOpen::Read, error);
    if (file == nullptr) {
        target.exists = std::filesystem::exists(path, error);
        return target;
    }
    target.exists = true;
    std::vector<std::uint8_t> header(pelko_log::kFileHeaderSize);
    const std::size_t read = std::fread(header.data(), 1, header.size(), file);
    header.resize(read);
    target.capture = pelko_log::IsAnyCaptureFile(header);
    target.ours = pelko_log::IsCaptureFileHeader(header);
    fseeko(file, 0, SEEK_END);
    target.size = static_cast<std::uint64_t>(ftello(file));
    // Record by record, by their lengths: the last runs to its length, or the file was cut.
    std::uint64_t at = target.ours ? header.size() : 0;
    std::uint8_t record[pelko_log::kRecordHeaderSize];
    while (target.ours && at + sizeof record <= target.size &&
           fseeko(file, static_cast<off_t>(at), SEEK_SET) == 0 &&
           std::fread(record, 1, sizeof record, file) == sizeof record) {
        const std::size_t length = pelko_log::RecordDataLength(record);
        if (length > pelko_log::kMaxRecordData || at + sizeof record + length > target.size) {
            break;
        }
        at += sizeof record + length;
    }
    target.whole = at;
    std::fclose(file);
    return target;
}

std::string CLogRecording::Refusal(const RecordTarget& target, RecordFormat format) {
    if (format == RecordFormat::Capture && target.size > 0 && !target.ours) {
        // Records added to anything but a capture of this kind would make it unreadable.
        return "is not a capture of this program's kind: nothing can be added to it";
    }
    if (format == RecordFormat::Text && target.capture) {
        return "is a capture: text added to it would make it unreadable";
    }
    return {};
}

CLogRecording::CLogRecording(std::filesystem::path path, RecordFormat format)
    : CLogRecording(path, format, Inspect(path)) {}

CLogRecording::CLogRecording(std::filesystem::path path, RecordFormat format,
                             const RecordTarget& target)
    : m_path(std::move(path)), m_format(format) {
    if (const std::string refusal = Refusal(target, m_format); !refusal.empty()) {
        Fail(refusal);
        return;
    }
    std::error_code error;
    const bool cut = m_format == RecordFormat::Capture && target.whole < target.size;
    m_file = OpenFile(m_path, cut ? FileOpen::ReadWrite : FileOpen::Append, error);
    if (m_file == nullptr) {
        Fail("cannot be written (" + error.message() + ")");
        return;
    }
    // What was decided holds for the file as it was found: a capture that has grown or shrunk
    // since may hold anything now. Text only grows (the recording before this one, flushing
    // while the user was asked): it is refused only when it has become a capture.
    if (fseeko(m_file, 0, SEEK_END) != 0) {
        Fail("cannot be read (" + std::string(std::strerror(errno)) + ")");
        return;
    }
    if (static_cast<std::uint64_t>(ftello(m_file)) != target.size &&
        (m_format == RecordFormat::Capture || !Refusal(Inspect(m_path), m_format).empty())) {
        Fail("changed since it was chosen: nothing is added to it");
        return;
    }
    // What a cut-off recording left of its last record goes: the next one would be misread.
    if (cut && !TruncateFile(m_file, target.whole, error)) {
        Fail("could not be cut back to its last whole record (" + error.message() + ")");
        return;
    }
    if (m_format == RecordFormat::Capture && target.size == 0) {
        const auto header = pelko_log::CaptureFileHeader();
        m_held.assign(header.begin(), header.end());
        Flush();
    }
}

CLogRecording::~CLogRecording() {
    if (m_file != nullptr) {
        Flush();
        std::fclose(m_file);
    }
}

void CLogRecording::Fail(const std::string& what) {
    if (m_error.empty()) {
        const std::u8string name = m_path.filename().u8string();
        m_error = std::string(name.begin(), name.end()) + ": the file " + what + ".";
    }
}

void CLogRecording::Add(const CString& text, const pelko_log::LogRecord& record) {
    if (!m_error.empty()) {
        return;
    }
    if (m_format == RecordFormat::Capture) {
        std::vector<std::uint8_t> bytes;
        pelko_log::AppendRecord(bytes, record);
        m_held.append(bytes.begin(), bytes.end());
        return;
    }
    const LogLineFacts facts = FactsOf(record);
    AppendUtf8(m_held, FormatLogLine(kRecorded, facts, text, record.timeMicros));
    m_held += '\n';
}

bool CLogRecording::Flush() {
    if (m_file == nullptr || !m_error.empty()) {
        return m_error.empty();
    }
    if (!m_held.empty()) {
        const bool written = std::fwrite(m_held.data(), 1, m_held.size(), m_file) == m_held.size();
        m_held.clear();
        if (!written || std::fflush(m_file) != 0) {
            Fail("could not be written (is the disk full?)");
            return false;
        }
    }
    return true;
}
