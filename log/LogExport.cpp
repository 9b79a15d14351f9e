#include "log/LogExport.h"

#include "codec/EscapeCodec.h"
#include "log/LogFormatter.h"
#include "log/StoredLog.h"
#include "log/Utf8.h"

#include <algorithm>
#include <ctime>
#include <string_view>
#include <system_error>

namespace {

// Lines or records written in one go between looks at the clock.
constexpr std::uint64_t kPiece = 256;

} // namespace

CLogExport::CLogExport(CStoredLog& log, LogFormat format, std::filesystem::path path)
    : m_log(log), m_format(format), m_path(std::move(path)), m_views(log.Views()) {
    std::error_code error;
    if (!m_aside.Create(m_path, error)) {
        Fail("cannot be written (" + error.message() + ")");
        m_done = true; // nothing held, nothing aside
        return;
    }
    m_end = m_log.Records();
    if (m_log.Filter() != nullptr && m_format != LogFormat::Capture) {
        // The filter's own copy: the lines shown, even those it has not come to yet.
        m_filter = std::make_unique<CLogFilter>(m_log.Filter()->Clone());
    }
    if (m_format == LogFormat::Text) {
        // The lines shown: from the message of the log's first line, after its notice.
        m_first = m_log.Lines() > m_log.First() ? m_log.RecordOfLine(m_log.First()) : m_end;
        m_notice = m_log.Notice();
        m_firstTime = m_log.FirstTime();
    } else {
        m_first = m_log.FirstRecord();
    }
    m_next = m_first;
    // Nothing of the snapshot goes for the budget until the save is done.
    m_log.Hold(m_first);
    if (m_format == LogFormat::Csv) {
        m_buffer = kCsvHeader;
    } else if (m_format == LogFormat::Capture) {
        // IPv6 messages need raw IP; the log's own are IPv4 alone.
        const auto header = pelko_log::CaptureFileHeader(
            m_log.HoldsIpv6() ? pelko_log::kLinkTypeRaw : pelko_log::kLinkTypeIpv4);
        m_buffer.assign(header.begin(), header.end());
    } else if (!m_notice.IsEmpty()) {
        AppendUtf8(m_buffer, m_notice);
        m_buffer += '\n';
    }
}

CLogExport::~CLogExport() {
    if (!m_done) {
        Cancel();
    }
}

void CLogExport::Fail(const std::string& what) {
    if (m_error.empty()) {
        const std::u8string name = m_path.filename().u8string();
        m_error = std::string(name.begin(), name.end()) + ": the file " + what + ".";
    }
}

void CLogExport::Cancel() {
    if (!m_done) {
        m_log.Release();
    }
    m_done = true;
    m_aside.Remove();
}

bool CLogExport::Step(std::chrono::steady_clock::time_point until) {
    if (!m_error.empty() || m_done) {
        return false;
    }
    do {
        WriteRecords(std::min(kPiece, m_end - m_next));
        if (!m_buffer.empty() &&
            std::fwrite(m_buffer.data(), 1, m_buffer.size(), m_aside.File()) != m_buffer.size()) {
            Fail("could not be written (is the disk full?)");
        }
        m_buffer.clear();
    } while (m_next < m_end && m_error.empty() && std::chrono::steady_clock::now() < until);
    return m_next < m_end && m_error.empty();
}

void CLogExport::WriteRecords(std::uint64_t count) {
    if (count == 0) {
        return;
    }
    m_records.clear();
    if (!m_log.ReadRecords(m_next, static_cast<std::size_t>(count), m_records)) {
        // Never a line made up for a message that could not be read.
        Fail("could not be made: the log could not be read back from the disk");
        return;
    }
    m_next += count;
    for (const pelko_log::LogRecord& record : m_records) {
        if (CStoredLog::IsLost(record)) {
            // Never kept on disk, and gone from memory: the text says so where it was, the CSV
            // and the capture hold the messages there are.
            if (m_format == LogFormat::Text && (!record.outgoing || m_views.sent) && !m_filter) {
                AppendUtf8(m_buffer, CStoredLog::LostLine());
                m_buffer += '\n';
                m_anyLine = false;
            }
            continue;
        }
        if (m_format == LogFormat::Capture) {
            std::vector<std::uint8_t> bytes;
            pelko_log::AppendRecord(bytes, record);
            m_buffer.append(bytes.begin(), bytes.end());
        } else if ((!record.outgoing || m_views.sent) && (!m_filter || m_filter->Passes(record))) {
            if (m_format == LogFormat::Text) {
                WriteLine(record);
            } else {
                AppendCsvRow(m_buffer, record);
            }
        }
    }
}

void CLogExport::WriteLine(const pelko_log::LogRecord& record) {
    const std::span<const std::uint8_t> payload = PayloadOf(record.datagram);
    const LogLineFacts facts = FactsOf(record);
    // The log's first line counts from itself, as the window shows it.
    const std::int64_t reference = m_views.time == LogTime::SinceFirst ? m_firstTime
                                   : m_anyLine                         ? m_previous
                                                                       : record.timeMicros;
    const CString text = EscapeForDisplay(payload.data(), static_cast<int>(payload.size()));
    AppendUtf8(m_buffer, FormatLogLine(m_views, facts, text, reference));
    m_buffer += '\n';
    m_previous = record.timeMicros;
    m_anyLine = true;
}

bool CLogExport::Finish() {
    if (!m_error.empty() || m_done) {
        Cancel();
        return false;
    }
    m_log.Release();
    m_done = true;
    // Through to the disk before it takes the name: a power cut leaves the old file or the new,
    // never an empty one.
    std::error_code error;
    if (!m_aside.WriteThrough(error)) {
        Fail("could not be written (" + error.message() + ")");
        m_aside.Remove();
        return false;
    }
    if (!m_aside.PutInPlace(error)) {
        Fail("could not take its name (" + error.message() + ")");
        m_aside.Remove();
        return false;
    }
    return true;
}
