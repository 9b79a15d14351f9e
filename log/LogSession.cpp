#include "log/LogSession.h"

#include "codec/EscapeCodec.h"
#include "log/LogStore.h"
#include "transport/ReceivedMessage.h"
#include "transport/TerminalDatagram.h"

#include <chrono>

CLogSession::CLogSession() = default;
CLogSession::~CLogSession() = default;

void CLogSession::Open(const pelko_log::StoreOptions& options) {
    // Lines sent and still waiting stay: the replies they wait behind are taken into the new
    // log, and so are they, and into the recording with them.
    m_reported = false;
    m_kept = false;
    m_log.Open(options);
}

void CLogSession::Close() {
    // Lines sent behind replies not yet shown are the run's last: kept, and recorded.
    KeepSentUntil(INT64_MAX);
    if (m_recording) {
        m_recording->Flush();
    }
    m_recording.reset();
    m_log.Close();
}

void CLogSession::Keep(const CString& text) {
    m_log.Add(text, m_record);
    if (m_recording) {
        m_recording->Add(text, m_record);
    }
    m_kept = true;
}

void CLogSession::Received(const ReceivedMessage& message) {
    KeepSentUntil(message.m_time);
    pelko_log::LogRecord& record = m_record;
    record.timeMicros = message.m_time;
    record.remoteAddress = message.m_senderAddress;
    record.remotePort = message.m_senderPort;
    record.localPort = message.m_localPort;
    record.datagram.assign(message.m_header, message.m_header + TERMINAL_HEADER_SIZE);
    record.datagram.insert(record.datagram.end(), message.m_data,
                           message.m_data + message.m_length);
    record.outgoing = false;
    Keep(EscapeForDisplay(message.m_data, message.m_length));
}

bool CLogSession::Sent(std::uint32_t address, int port, std::uint32_t id, int localPort,
                       const BYTE* payload, int length, bool repliesWaiting) {
    SentLine sent;
    pelko_log::LogRecord& record = sent.record;
    record.timeMicros = std::chrono::duration_cast<std::chrono::microseconds>(
                            std::chrono::system_clock::now().time_since_epoch())
                            .count();
    record.remoteAddress = address;
    record.remotePort = static_cast<std::uint16_t>(port);
    record.localPort = static_cast<std::uint16_t>(localPort);
    record.outgoing = true;
    // The datagram as it went: the header the link wrote, then the payload.
    record.datagram.resize(TERMINAL_HEADER_SIZE);
    WriteTerminalHeader(record.datagram.data(), id, localPort);
    record.datagram.insert(record.datagram.end(), payload, payload + length);
    sent.text = EscapeForDisplay(payload, length);
    // A reply that came before the line went waits to be taken at the next tick: the line waits
    // with it, and is kept among the arrivals in the order of their times.
    if (!m_sentWaiting.empty() || repliesWaiting) {
        m_sentWaiting.push_back(std::move(sent));
        return false;
    }
    std::swap(m_record, sent.record);
    Keep(sent.text);
    return true;
}

void CLogSession::KeepSentUntil(std::int64_t time) {
    while (!m_sentWaiting.empty() && m_sentWaiting.front().record.timeMicros <= time) {
        SentLine& sent = m_sentWaiting.front();
        std::swap(m_record, sent.record);
        Keep(sent.text);
        m_sentWaiting.pop_front();
    }
}

std::string CLogSession::StartRecording(const std::filesystem::path& path, RecordFormat format) {
    return StartRecording(path, format, CLogRecording::Inspect(path));
}

std::string CLogSession::StartRecording(const std::filesystem::path& path, RecordFormat format,
                                        const RecordTarget& target) {
    auto recording = std::make_unique<CLogRecording>(path, format, target);
    if (!recording->Error().empty()) {
        return recording->Error();
    }
    StopRecording();
    m_recording = std::move(recording);
    return {};
}

void CLogSession::StopRecording() {
    if (m_recording) {
        m_recording->Flush();
        m_recording.reset();
    }
}

CLogSession::Flushed CLogSession::Flush() {
    Flushed flushed;
    if (m_kept) {
        m_kept = false;
        m_log.Flush();
        if (m_recording && !m_recording->Flush()) {
            // Ended: the next ticks would fail again.
            flushed.recordingFailure = m_recording->Error();
            m_recording.reset();
        }
    }
    const std::string error = m_log.Error();
    if (!error.empty() && !m_reported) {
        m_reported = true;
        flushed.storeFailure = error;
    }
    return flushed;
}
