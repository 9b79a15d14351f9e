/*
 * Shows a graph control over the stored log and feeds it through a CGraphData built on the log's
 * record source. Restart builds that data and hands the control a pointer to it, and each timer
 * tick updates it and tells the control to redraw. The dialog owns the data and the control sees
 * only a pointer, so the control is told to drop its source before the data goes. Notifications
 * come back from the control to show a record in the log or to save the graph.
 */
#include "ui/GraphDlg.h"

#include "log/GraphData.h"
#include "log/LogFilter.h"
#include "log/StoredLog.h"
#include "log/Utf8.h"
#include "platform/CFileDialog.h"
#include "platform/CWinApp.h"
#include "platform/GraphSource.h"
#include "ui/Resource.h"
#include "ui/SaveName.h"

#include <filesystem>

BEGIN_MESSAGE_MAP(CGraphDlg, CDialog)
    ON_WM_TIMER()
END_MESSAGE_MAP()

namespace {

// SaveAs reads index 2 as CSV and any other as PNG, so the order of these two kinds matters.
const TCHAR kGraphSaveKinds[] =
    _T("PNG image (*.png)|*.png|CSV of the series in view (*.csv)|*.csv||");

} // namespace

CGraphDlg::CGraphDlg(CStoredLog& log, const CString& title, std::function<void(std::uint64_t)> show)
    : CDialog(IDD_GRAPH), m_log(log), m_title(title), m_show(std::move(show)),
      m_hIcon(AfxGetApp()->LoadIcon(IDR_MAINFRAME)) {}

CGraphDlg::~CGraphDlg() {
    Close();
}

BOOL CGraphDlg::OnInitDialog() {
    CDialog::OnInitDialog();
    SetIcon(m_hIcon, TRUE);
    SetIcon(m_hIcon, FALSE);
    SetWindowText(m_title);
    Restart();
    SetTimer(GRAPH_TIMER_ID, GRAPH_PERIOD_MS, nullptr);
    return TRUE;
}

// Gives 0 when the window or its control is gone, so callers need no check of their own. For
// GM_SAVE that 0 reads as FALSE, a failed save.
LRESULT CGraphDlg::ToGraph(UINT message, WPARAM wParam, LPARAM lParam) {
    CWnd* graph = GetSafeHwnd() != nullptr ? GetDlgItem(IDC_GRAPH) : nullptr;
    return graph != nullptr ? graph->SendMessage(message, wParam, lParam) : 0;
}

void CGraphDlg::Detach() {
    ToGraph(GM_SETSOURCE, 0, 0);
    m_data.reset();
}

void CGraphDlg::Restart() {
    if (GetSafeHwnd() == nullptr) {
        return;
    }
    Detach();
    pelko_log::RecordSource* source = m_log.Source();
    if (source == nullptr) {
        return;
    }
    // Built over the source itself, so Detach has to come before the log replaces its store.
    m_data = std::make_unique<CGraphData>(*source, m_log.IsLive());
    m_toldGaveUp = false;
    // A filter's regular expression with a capture group gives a series of its own.
    if (const CLogFilter* filter = m_log.Filter();
        filter != nullptr && filter->Spec().pattern.regex) {
        CRegularExpression expression;
        CString error;
        int offset = 0;
        if (expression.Compile(filter->Spec().pattern.text, filter->Spec().pattern.matchCase, error,
                               offset)) {
            m_data->SetPattern(expression, filter->Spec().pattern.text);
        }
    }
    m_data->Update();
    // The pointer crosses as a plain integer, so it is converted to the base class first: the
    // base's address need not be that of the whole object.
    ToGraph(GM_SETSOURCE, 0, reinterpret_cast<LPARAM>(static_cast<CGraphSource*>(m_data.get())));
}

void CGraphDlg::OnTimer(UINT_PTR id) {
    // Between Detach and a successful Restart there is no data, and a tick does nothing.
    if (id != GRAPH_TIMER_ID || !m_data) {
        return;
    }
    // A live log's view moves on with the clock even while nothing arrives.
    if (m_data->Update() || m_log.IsLive()) {
        ToGraph(GM_DATACHANGED, 0, 0);
    }
    if (m_data->PatternGaveUp() && !m_toldGaveUp) {
        // Its legend says so too; told once, as the filter is.
        m_toldGaveUp = true;
        // The box runs a message loop in which this timer goes on ticking. The flag is already set
        // by then, so those ticks do not open a second box.
        AfxMessageBox(_T("The regular expression ran past the engine's limits on a message: its ")
                      _T("series in the graph stops there."),
                      MB_OK | MB_ICONEXCLAMATION);
    }
}

// Called by the user's closing, by the owner and again by the destructor, so each step must bear
// repeating. The object itself stays until its owner sees IsClosed.
void CGraphDlg::Close() {
    if (GetSafeHwnd() != nullptr) {
        KillTimer(GRAPH_TIMER_ID);
        ToGraph(GM_SETSOURCE, 0, 0);
        EndDialog(IDCANCEL);
    }
    m_data.reset();
    m_closed = true;
}

void CGraphDlg::OnCancel() {
    Close();
}

void CGraphDlg::Activate() {
    if (CWnd* graph = GetDlgItem(IDC_GRAPH)) {
        graph->SetFocus();
    }
}

// A count and not a flag, since calls nest: a box opened in OnTimer takes it to 1, a message
// handled meanwhile to 2 and back to 1, and only the outer return gives 0.
LRESULT CGraphDlg::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    // A box shown from here runs a message loop in which the log's window may look for closed
    // graphs: this one is not let go until its handler has returned.
    ++m_busy;
    const LRESULT result = CDialog::WindowProc(message, wParam, lParam);
    --m_busy;
    return result;
}

BOOL CGraphDlg::OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) {
    if (message == WM_COMMAND && LOWORD(wParam) == IDC_GRAPH) {
        if (HIWORD(wParam) == GN_SHOWMESSAGE && m_show) {
            const LRESULT record = ToGraph(GM_GETCURSOR, 0, 0);
            // A negative record means that there is none to show.
            if (record >= 0) {
                m_show(static_cast<std::uint64_t>(record));
            }
        } else if (HIWORD(wParam) == GN_SAVE) {
            SaveAs();
        }
        *result = 0;
        return TRUE;
    }
    return CDialog::OnWndMsg(message, wParam, lParam, result);
}

void CGraphDlg::SaveAs() {
    CFileDialog dialog(FALSE, nullptr, _T("pelko-graph.png"),
                       OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT | OFN_PATHMUSTEXIST, kGraphSaveKinds,
                       this);
    dialog.m_title = _T("Save Graph As");
    const INT_PTR chosen = dialog.DoModal();
    // The keyboard comes back to the graph, not to whichever window the system picks.
    Activate();
    if (chosen != IDOK) {
        return;
    }
    const bool csv = dialog.m_nFilterIndex == 2;
    std::filesystem::path path = PathOf(dialog.GetPathName());
    if (!WithKindExtension(path, csv ? ".csv" : ".png")) {
        return;
    }
    const std::u8string name = path.u8string();
    const CString target =
        FromUtf8(std::string_view(reinterpret_cast<const char*>(name.data()), name.size()));
    // SendMessage returns only when the control has handled the message, so the local path string
    // lives long enough.
    if (ToGraph(GM_SAVE, csv ? GRAPH_CSV : GRAPH_PNG,
                reinterpret_cast<LPARAM>(target.GetString())) == FALSE) {
        CString text;
        text.Format(_T("Pelko cannot save the graph to %s."), NameOf(path).GetString());
        AfxMessageBox(text, MB_OK | MB_ICONEXCLAMATION);
    }
}
