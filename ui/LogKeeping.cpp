// The log on disk: every message the window shows is also kept, whole, in the log's store (a
// capture in the user's cache folder), so that a crash loses at most the last tick.
#include "ui/PelkoDlg.h"

#include "app/PelkoApp.h"
#include "codec/EscapeCodec.h"
#include "log/LogStore.h"
#include "platform/CodePage.h"
#include "platform/LogFiles.h"
#include "transport/ReceivedMessage.h"
#include "transport/TerminalDatagram.h"
#include "log/LogExport.h"
#include "log/LogRecording.h"
#include "ui/SaveProgressDlg.h"
#include "log/Utf8.h"

#include <chrono>
#include <string>
#include <vector>

INT_PTR CPelkoDlg::DoModal() {
    const INT_PTR result = CDialog::DoModal();
    // A save not finished leaves nothing behind.
    m_saveProgress.reset();
    m_export.reset();
    m_recording.reset();
    m_log.Close();
    return result;
}

void CPelkoDlg::OpenLogStore() {
    // Lines sent before a clear belong to the log that went.
    m_sentWaiting.clear();
    m_storeReported = false;
    m_storeKept = false;
    pelko_log::StoreOptions options{UserLogFolder()};
    // The disk budget in megabytes, when the user set one; else the store's own.
    options.budgetBytes =
        std::uint64_t{AfxGetApp()->GetProfileInt(_T("Log"), _T("DiskBudgetMB"), 0)} << 20;
    m_log.Open(options);
    m_logEdit.SetLineSource(&m_log);
}

void CPelkoDlg::KeepInLog(const ReceivedMessage& message) {
    pelko_log::LogRecord& record = m_record;
    record.timeMicros = message.m_time;
    record.remoteAddress = message.m_senderAddress;
    record.remotePort = message.m_senderPort;
    record.localPort = message.m_localPort;
    record.datagram.assign(message.m_header, message.m_header + TERMINAL_HEADER_SIZE);
    record.datagram.insert(record.datagram.end(), message.m_data,
                           message.m_data + message.m_length);
    record.outgoing = false;
    KeepRecord(EscapeForDisplay(message.m_data, message.m_length));
}

void CPelkoDlg::KeepRecord(const CString& text) {
    m_log.Add(text, m_record);
    if (m_recording) {
        m_recording->Add(text, m_record);
    }
    m_storeKept = true;
}

void CPelkoDlg::KeepSent(std::uint32_t address, int port, const BYTE* payload, int length) {
    CDatagramLink& link = static_cast<CPelkoApp*>(AfxGetApp())->m_link;
    SentMessage sent;
    pelko_log::LogRecord& record = sent.record;
    record.timeMicros = std::chrono::duration_cast<std::chrono::microseconds>(
                            std::chrono::system_clock::now().time_since_epoch())
                            .count();
    record.remoteAddress = address;
    record.remotePort = static_cast<std::uint16_t>(port);
    record.localPort = static_cast<std::uint16_t>(link.m_port);
    record.outgoing = true;
    // The datagram as it went: the header the link wrote, then the payload.
    record.datagram.resize(TERMINAL_HEADER_SIZE);
    WriteTerminalHeader(record.datagram.data(), m_frameId, link.m_port);
    record.datagram.insert(record.datagram.end(), payload, payload + length);
    sent.text = EscapeForDisplay(payload, length);
    // A reply that came before the line was sent waits in the link's queue for the next tick:
    // the line waits with it, and is kept among the arrivals in the order of their times.
    if (!m_sentWaiting.empty() || link.HasMessages()) {
        m_sentWaiting.push_back(std::move(sent));
        return;
    }
    std::swap(m_record, sent.record);
    const INT_PTR from = m_log.End() - 1;
    const INT_PTR lines = m_log.Lines();
    const INT_PTR first = m_log.First();
    KeepRecord(sent.text);
    if (m_log.Lines() != lines || m_log.First() != first) {
        ShowNewLines(from);
    }
}

void CPelkoDlg::KeepSentUntil(std::int64_t time) {
    while (!m_sentWaiting.empty() && m_sentWaiting.front().record.timeMicros <= time) {
        SentMessage& sent = m_sentWaiting.front();
        std::swap(m_record, sent.record);
        KeepRecord(sent.text);
        m_sentWaiting.pop_front();
    }
}

void CPelkoDlg::FlushLogStore() {
    if (m_storeKept) {
        m_storeKept = false;
        m_log.Flush();
        FlushRecording();
    }
    // Told once, before the box (ticks go on while it is open).
    const std::string error = m_log.Error();
    if (!error.empty() && !m_storeReported) {
        m_storeReported = true;
        CString text;
        text.Format(_T("Pelko cannot keep the log on disk:\n%s\n\nThe window goes on showing ")
                    _T("what arrives."),
                    FromUtf8(error).GetString());
        AfxMessageBox(text, MB_OK | MB_ICONEXCLAMATION);
    }
}
