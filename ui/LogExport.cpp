/*
 * Copies a fixed range of the log into a file piece by piece and puts that file in place at the
 * end. The constructor opens the file aside, fixes the range from m_first to m_end and puts a
 * heading, where the format has one, into m_buffer. Step then moves m_next through the range:
 * WriteText or WriteRecords fills m_buffer, and Step empties it into the stream. A failure is kept
 * in m_error and makes Step return false just as reaching the end does, so it is Finish that tells
 * the two apart.
 */
#include "ui/LogExport.h"

#include "codec/EscapeCodec.h"
#include "transport/TerminalDatagram.h"
#include "ui/LogViews.h"
#include "ui/StoredLog.h"
#include "ui/Utf8.h"

#include <algorithm>
#include <ctime>
#include <system_error>

namespace {

// Lines or records written in one go between looks at the clock.
constexpr std::uint64_t kPiece = 256;

// ISO 8601 in UTC with milliseconds: 2026-12-16T23:45:01.123Z.
std::string IsoTime(std::int64_t micros) {
    const WallTime time = SplitMicros(micros);
    // gmtime gives null for a time it cannot represent; the text then stays empty, and the CSV row
    // is written with an empty time field.
    const std::tm* utc = std::gmtime(&time.seconds);
    char text[80] = "";
    if (utc != nullptr) {
        std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", utc->tm_year + 1900,
                      utc->tm_mon + 1, utc->tm_mday, utc->tm_hour, utc->tm_min, utc->tm_sec,
                      time.micros / 1000);
    }
    return text;
}

} // namespace

// Text without these characters comes back bare, also when it is empty. Otherwise say "hi" becomes
// "say ""hi""".
std::string CsvField(const std::string& text) {
    if (text.find_first_of(",\"\r\n") == std::string::npos) {
        return text;
    }
    std::string quoted = "\"";
    for (const char c : text) {
        quoted += c;
        if (c == '"') {
            quoted += '"';
        }
    }
    return quoted + "\"";
}

CLogExport::CLogExport(CStoredLog& log, LogFormat format, std::filesystem::path path)
    : m_log(log), m_format(format), m_path(std::move(path)) {
    // Beside the chosen file, hidden where a dot hides it, and a name of this save's own.
    m_aside = m_path;
    // The directory stays the same, so the rename in Finish need not move data: log.csv is written
    // as .log.csv.pelko-saving.
    m_aside.replace_filename(u8"." + m_path.filename().u8string() + u8".pelko-saving");
    // Binary keeps the line ends as they are built; in text mode Windows would turn the CSV's \r\n
    // into \r\r\n.
    m_out.open(m_aside, std::ios::binary | std::ios::trunc);
    if (!m_out) {
        Fail("cannot be written");
        return;
    }
    // The end is read once, here, so what is added to the log during the save is not written.
    if (m_format == LogFormat::Text) {
        m_first = static_cast<std::uint64_t>(m_log.First());
        m_end = static_cast<std::uint64_t>(m_log.Lines());
        m_notice = !m_log.Notice().IsEmpty();
    } else {
        m_first = m_log.FirstRecord();
        m_end = m_log.Records();
    }
    m_next = m_first;
    if (m_format == LogFormat::Csv) {
        m_buffer = "time,sender,port,id,reply port,length,text,hex,direction\r\n";
    } else if (m_format == LogFormat::Capture) {
        const auto header = pelko_log::CaptureFileHeader();
        m_buffer.assign(header.begin(), header.end());
    }
}

CLogExport::~CLogExport() {
    if (!m_done) {
        Cancel();
    }
}

void CLogExport::Fail(const std::string& what) {
    // The first failure stays, since a later one may only follow from it.
    if (m_error.empty()) {
        const std::u8string name = m_path.filename().u8string();
        m_error = std::string(name.begin(), name.end()) + ": the file " + what + ".";
    }
}

void CLogExport::Cancel() {
    m_done = true;
    if (m_out.is_open()) {
        m_out.close();
    }
    // The stream is closed first because Windows may refuse to delete an open file. The error is
    // dropped: the file may never have been made. m_error is left as it was, for Error().
    std::error_code error;
    std::filesystem::remove(m_aside, error);
}

bool CLogExport::Step(std::chrono::steady_clock::time_point until) {
    if (!m_error.empty() || m_done) {
        return false;
    }
    // The body runs at least once, so an empty log still gets its heading or notice, and a time
    // already past still moves the save on by a piece. 600 lines go as 256, 256 and 88.
    do {
        const std::uint64_t count = std::min(kPiece, m_end - m_next);
        if (m_format == LogFormat::Text) {
            WriteText(count);
        } else {
            WriteRecords(count);
        }
        m_out.write(m_buffer.data(), static_cast<std::streamsize>(m_buffer.size()));
        m_buffer.clear();
        if (!m_out) {
            Fail("could not be written (is the disk full?)");
            return false;
        }
    } while (m_next < m_end && m_error.empty() && std::chrono::steady_clock::now() < until);
    return m_next < m_end && m_error.empty();
}

void CLogExport::WriteText(std::uint64_t count) {
    // The notice goes out once, before the first line, and is not counted in Done() or Total().
    if (m_notice) {
        m_notice = false;
        AppendUtf8(m_buffer, m_log.Notice());
        m_buffer += '\n';
    }
    std::vector<CString> lines;
    m_log.GetLines(static_cast<INT_PTR>(m_next), static_cast<int>(count), lines);
    for (const CString& line : lines) {
        AppendUtf8(m_buffer, line);
        m_buffer += '\n';
    }
    m_next += count;
}

void CLogExport::WriteRecords(std::uint64_t count) {
    m_records.clear();
    if (!m_log.ReadRecords(m_next, static_cast<std::size_t>(count), m_records)) {
        Fail("could not be made: the log could not be read back");
        return;
    }
    // Moved on only after a successful read, so Done() never counts records that failed.
    m_next += count;
    // A capture takes sent messages whether or not they are shown; the view is looked at only for
    // CSV, below.
    if (m_format == LogFormat::Capture) {
        std::vector<std::uint8_t> bytes;
        for (const pelko_log::LogRecord& record : m_records) {
            pelko_log::AppendRecord(bytes, record);
        }
        m_buffer.append(bytes.begin(), bytes.end());
        return;
    }
    const bool sentShown = m_log.Views().sent;
    for (const pelko_log::LogRecord& record : m_records) {
        // A row left out is already counted in m_next, so the progress still reaches the total.
        if (record.outgoing && !sentShown) {
            continue;
        }
        const std::vector<std::uint8_t>& datagram = record.datagram;
        // A datagram shorter than the header counts as all header: the length comes to 0 instead
        // of wrapping below zero, and the id and reply port are written as 0 without being read.
        const std::size_t header = std::min(datagram.size(), std::size_t{TERMINAL_HEADER_SIZE});
        const BYTE* payload = datagram.data() + header;
        const int length = static_cast<int>(datagram.size() - header);
        // The address has its first part in the highest byte: 0x7F000001 is written as 127.0.0.1.
        const std::uint32_t a = record.remoteAddress;
        char fields[96];
        std::snprintf(
            fields, sizeof fields, "%s,%u.%u.%u.%u,%u,%lu,%d,%d,",
            IsoTime(record.timeMicros).c_str(), a >> 24, (a >> 16) & 0xFF, (a >> 8) & 0xFF,
            a & 0xFF, static_cast<unsigned>(record.remotePort),
            header == TERMINAL_HEADER_SIZE ? static_cast<unsigned long>(TerminalId(datagram.data()))
                                           : 0ul,
            header == TERMINAL_HEADER_SIZE ? TerminalReplyPort(datagram.data()) : 0, length);
        m_buffer += fields;
        std::string text;
        AppendUtf8(text, EscapeForDisplay(payload, length));
        // The text can hold commas and quotes, so it is quoted where needed; the hex, such as 48
        // 69, has only digits, letters and spaces.
        m_buffer += CsvField(text);
        m_buffer += ',';
        static constexpr char kDigits[] = "0123456789ABCDEF";
        for (int i = 0; i < length; ++i) {
            if (i > 0) {
                m_buffer += ' ';
            }
            m_buffer += kDigits[payload[i] >> 4];
            m_buffer += kDigits[payload[i] & 0xF];
        }
        m_buffer += record.outgoing ? ",sent\r\n" : ",received\r\n";
    }
}

// To be called once Step has returned false: m_next is not compared with m_end here, so an earlier
// call would give a part of the log the chosen name.
bool CLogExport::Finish() {
    if (!m_error.empty()) {
        Cancel();
        return false;
    }
    m_out.close();
    // The stream holds data back, so a full disk may show only when close writes out the rest.
    if (m_out.fail()) {
        Fail("could not be written");
        Cancel();
        return false;
    }
    std::error_code error;
    // This replaces a file already under that name; until here the older file is untouched,
    // whatever failed before.
    std::filesystem::rename(m_aside, m_path, error);
    if (error) {
        Fail("could not take its name (" + error.message() + ")");
        Cancel();
        return false;
    }
    m_done = true;
    return true;
}
