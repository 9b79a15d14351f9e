/*
 * Puts a filter on the log and drives its reading from a window timer. Set hands the filter to
 * m_log, which holds it from then on, and starts the timer; each Slice reads on for a short time,
 * shows new lines and sets the timer again while there is more. Clear, Stop and a pattern that ran
 * away all end through Set with null, so the timer, the progress box and the title are put right
 * in one place.
 */
#include "ui/LogFiltering.h"

#include "log/StoredLog.h"
#include "platform/CWinApp.h"
#include "ui/KeepInView.h"
#include "ui/LogCommands.h"
#include "ui/SaveProgressDlg.h"

#include <algorithm>

CLogFiltering::CLogFiltering(CDialog& window, CEdit& edit, CStoredLog& log,
                             std::function<void()> titleChanged)
    : m_window(window), m_edit(edit), m_log(log), m_titleChanged(std::move(titleChanged)) {}

CLogFiltering::~CLogFiltering() {
    End();
}

// Only the timer and the progress box go; the filter stays on the log.
void CLogFiltering::End() {
    m_window.KillTimer(FILTER_TIMER_ID);
    EndProgress();
}

void CLogFiltering::EndProgress() {
    if (m_progress) {
        m_progress->EndDialog(IDCANCEL);
        m_progress.reset();
    }
}

bool CLogFiltering::IsOn() const {
    return m_log.Filter() != nullptr;
}

LogFilterSpec CLogFiltering::DialogSpec() const {
    return m_log.Filter() != nullptr ? m_log.Filter()->Spec() : m_last;
}

void CLogFiltering::Set(std::unique_ptr<CLogFilter> filter) {
    // Taken before the filter is moved into the log below. Null leaves m_last alone, so a cleared
    // filter is offered again by DialogSpec.
    if (filter) {
        m_last = filter->Spec();
    }
    // The timer and progress of the filter before go first, so that they do not run on into the
    // new one's reading.
    m_window.KillTimer(FILTER_TIMER_ID);
    EndProgress();
    m_toldUnreadable = false;
    KeepInView(m_edit, m_log, [&] { m_log.SetFilter(std::move(filter)); });
    m_started = std::chrono::steady_clock::now();
    // Its reading goes on in slices, between which the window answers.
    if (m_log.FilterBuilding()) {
        m_window.SetTimer(FILTER_TIMER_ID, 1, nullptr);
    }
    Show();
}

void CLogFiltering::Clear() {
    if (IsOn()) {
        Set(nullptr);
    }
}

bool CLogFiltering::Stop() {
    // A filter that has finished its reading is not cleared here.
    if (!m_log.FilterBuilding()) {
        return false;
    }
    Clear();
    return true;
}

void CLogFiltering::Slice() {
    // A timer message already queued still arrives after KillTimer, when the filter may be gone.
    if (!IsOn()) {
        return;
    }
    // Stop destroys m_progress by way of Set, so nothing may use it afterwards.
    if (m_progress && m_progress->Cancelled()) {
        Stop();
        return;
    }
    if (EndIfRanAway()) {
        return;
    }
    const auto now = std::chrono::steady_clock::now();
    // Both are taken before the step, which can add lines; the edit is then refreshed from one
    // before the old end.
    const INT_PTR from = m_log.End() - 1;
    const INT_PTR lines = m_log.Lines();
    const bool more = m_log.StepFilter(now + LOG_SLICE);
    if (m_log.Lines() != lines) {
        // The lines found so far show as they are found.
        m_edit.LinesChanged(from);
    }
    if (more) {
        // A reading that ends within this time shows no box at all.
        if (!m_progress && now - m_started > LOG_PROGRESS_AFTER) {
            m_progress = std::make_unique<CSaveProgressDlg>(&m_window);
            m_progress->Create();
            m_progress->SetWindowText(_T("Filtering the Log"));
        }
        if (m_progress) {
            const Reading reading = HowFar();
            CString progress;
            progress.Format(_T("Filtering the log: %s of %s messages (%d%%)"),
                            Thousands(reading.decided).GetString(),
                            Thousands(reading.kept).GetString(), reading.Percent());
            m_progress->Show(progress);
        }
        m_window.SetTimer(FILTER_TIMER_ID, 1, nullptr);
    } else {
        EndProgress();
    }
    // The step just done may itself have hit the limit; the filter is then cleared, and Set has
    // already brought the title up to date.
    if (!EndIfRanAway()) {
        Show();
        if (!more) {
            TellIfUnreadable();
        }
    }
}

void CLogFiltering::TellIfUnreadable() {
    if (m_toldUnreadable || !IsOn() || !m_log.FilterUnreadable()) {
        return;
    }
    // The filter stays: what it shows passes; what could not be read is not among it.
    m_toldUnreadable = true;
    // The message box handles messages while it is open, so a slice can come back here; the flag,
    // already set, keeps it from opening a second box.
    AfxMessageBox(_T("Part of the log could not be read from disk: the filter shows what passes ")
                  _T("of the rest."),
                  MB_OK | MB_ICONEXCLAMATION);
}

bool CLogFiltering::EndIfRanAway() {
    if (!IsOn() || !m_log.FilterTimedOut()) {
        return false;
    }
    // The pattern would take the engine's whole limit on line after line: it ends, told.
    Clear();
    // Clearing comes before the box for the same reason: a tick during the box finds no filter and
    // does not tell it again.
    AfxMessageBox(_T("The regular expression ran past the engine's limits on a message: it would ")
                  _T("take too long on this log. The filter was cleared."),
                  MB_OK | MB_ICONEXCLAMATION);
    return true;
}

void CLogFiltering::Tick() {
    if (IsOn() && !EndIfRanAway()) {
        Show();
    }
}

void CLogFiltering::Show() {
    const CString title = TitlePart();
    // Ticks come here often, so the window is told only when the text differs. m_title is set
    // before the call, so a call back into Show finds nothing new.
    if (title != m_title) {
        m_title = title;
        m_titleChanged();
    }
}

CString CLogFiltering::TitlePart() const {
    const CLogFilter* filter = m_log.Filter();
    if (filter == nullptr) {
        return CString();
    }
    const Reading reading = HowFar();
    CString part;
    part.Format(_T("%s: %s of %s messages"), filter->Describe().GetString(),
                Thousands(m_log.FilterPassed()).GetString(), Thousands(reading.kept).GetString());
    if (m_log.FilterBuilding()) {
        CString percent;
        percent.Format(_T(" (filtering: %d%%)"), reading.Percent());
        part += percent;
    }
    return part;
}

CLogFiltering::Reading CLogFiltering::HowFar() const {
    // Records are numbered on from the log's start, so those no longer kept are taken off: with
    // first 1000, Records() 5000 and decided 3000, it is 2000 of 4000, or 50%. The min keeps the
    // unsigned difference at 0 when decided is still below first, say 800.
    const std::uint64_t first = m_log.FirstRecord();
    return {m_log.Records() - std::min(first, m_log.Records()),
            m_log.FilterDecided() - std::min(first, m_log.FilterDecided())};
}
