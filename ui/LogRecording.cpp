/*
 * Appends logged messages to a file the user chose, as formatted text lines or as capture records.
 * Messages gather in m_held and reach the file only in Flush, which the destructor also calls. The
 * first failure is kept in m_error, and from then on nothing more is held or written.
 */
#include "ui/LogRecording.h"

#include "transport/TerminalDatagram.h"
#include "ui/LogViews.h"
#include "ui/Utf8.h"

#include <algorithm>
#include <fstream>
#include <vector>

namespace {

// What a recorded line shows, whatever the window's views: the time and the sender.
constexpr LogViews kRecorded{LogTime::OfDay, true, false, true};

} // namespace

CLogRecording::CLogRecording(std::filesystem::path path, RecordFormat format)
    : m_path(std::move(path)), m_format(format) {
    std::error_code error;
    // When file_size fails it returns the largest uintmax_t, so an unknown size counts as not
    // empty and the header check decides.
    const auto size = std::filesystem::exists(m_path, error)
                          ? std::filesystem::file_size(m_path, error)
                          : std::uintmax_t{0};
    if (m_format == RecordFormat::Capture && size > 0) {
        // Records added to anything but a capture would make it unreadable.
        std::vector<std::uint8_t> header(pelko_log::kFileHeaderSize);
        std::ifstream in(m_path, std::ios::binary);
        const bool read = in.read(reinterpret_cast<char*>(header.data()),
                                  static_cast<std::streamsize>(header.size()))
                              .good();
        if (!read || !pelko_log::IsCaptureFileHeader(header)) {
            Fail("is not a capture of this program's kind: nothing can be added to it");
            return;
        }
    }
    m_file.open(m_path, std::ios::binary | std::ios::app);
    if (!m_file) {
        Fail("cannot be written");
        return;
    }
    // A new or empty capture needs its file header before any record; flushing it now makes a
    // write failure known before the first message.
    if (m_format == RecordFormat::Capture && size == 0) {
        const auto header = pelko_log::CaptureFileHeader();
        m_held.assign(header.begin(), header.end());
        Flush();
    }
}

CLogRecording::~CLogRecording() {
    if (m_file.is_open()) {
        Flush();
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
    // A datagram shorter than the header is cut at its own length, which keeps the subspan offset
    // valid and leaves the payload empty.
    const std::size_t header = std::min(record.datagram.size(), std::size_t{TERMINAL_HEADER_SIZE});
    const LogLineFacts facts{record.timeMicros, record.remoteAddress, record.remotePort,
                             record.outgoing,
                             std::span<const std::uint8_t>(record.datagram).subspan(header)};
    // The reference time plays no part here, since kRecorded shows the time of day.
    AppendUtf8(m_held, FormatLogLine(kRecorded, facts, text, record.timeMicros));
    m_held += '\n';
}

bool CLogRecording::Flush() {
    if (!m_file.is_open() || !m_error.empty()) {
        return m_error.empty();
    }
    if (!m_held.empty()) {
        m_file.write(m_held.data(), static_cast<std::streamsize>(m_held.size()));
        m_held.clear();
        // Empties the stream's buffer, so that the test below sees a failed write now and not at
        // some later one.
        m_file.flush();
        if (!m_file) {
            Fail("could not be written (is the disk full?)");
            return false;
        }
    }
    return true;
}
