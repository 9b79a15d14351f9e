/*
 * Runs the main window: it sends the message line once or at a steady pace, logs what was sent,
 * and looks after the system menu, the title and the keys. Send and the repeat tick both read the
 * fields first and then go through SendMessageLine. Commands, keys and window messages are offered
 * to m_logCommands before the base dialog gets them. PlainTitle composes the title from the
 * window's own text, and ShowSendingTitle adds the progress to it while a repetition runs.
 */
#include "ui/PelkoDlg.h"

#include "app/PelkoApp.h"
#include "codec/EscapeCodec.h"
#include "discovery/DeviceRecord.h"
#include "log/LogExport.h"
#include "log/LogStore.h"
#include "log/Utf8.h"
#include "platform/CDataExchange.h"
#include "platform/CPaintDC.h"
#include "platform/MenuAccessKeys.h"
#include "platform/Resources.h"
#include "transport/Protocol.h"
#include "ui/AboutDlg.h"
#include "ui/Resource.h"
#include "ui/SaveProgressDlg.h"
#include "ui/SendRepeatedlyDlg.h"

namespace {

// Send Repeatedly's last interval and count.
const TCHAR kRepeatSection[] = _T("Send Repeatedly");

} // namespace

BEGIN_MESSAGE_MAP(CPelkoDlg, CDialog)
    ON_WM_SYSCOMMAND()
    ON_WM_PAINT()
    ON_WM_QUERYDRAGICON()
    ON_BN_CLICKED(IDC_SEND, &CPelkoDlg::OnSend)
    ON_BN_CLICKED(IDC_DISCOVER, &CPelkoDlg::OnDiscover)
    ON_LBN_SELCHANGE(IDC_DEVICE_LIST, &CPelkoDlg::OnSelChangeDeviceList)
    ON_BN_CLICKED(IDC_SET_LOCAL_PORT, &CPelkoDlg::OnSetLocalPort)
    ON_WM_TIMER()
END_MESSAGE_MAP()

CPelkoDlg::CPelkoDlg()
    : CDialog(IDD_PELKO_DIALOG), m_hIcon(AfxGetApp()->LoadIcon(IDR_MAINFRAME)), m_remotePort(0),
      m_localPort(0), m_devices(nullptr), m_log(m_session.Log()), m_frameId(0),
      m_logCommands(*this, m_logEdit, m_session.Log(), &m_session, [this] { ShowPlainTitle(); }) {}

CPelkoDlg::~CPelkoDlg() {
    ReleaseDeviceList(m_devices);
}

// The session is closed last, since m_logCommands was built on it and on its log.
INT_PTR CPelkoDlg::DoModal() {
    const INT_PTR result = CDialog::DoModal();
    m_viewers.CloseAll();
    m_logCommands.End();
    m_session.Close();
    return result;
}

// The same list serves both ways: UpdateData(FALSE) fills the controls from the members,
// UpdateData(TRUE) reads them back.
void CPelkoDlg::DoDataExchange(CDataExchange* pDX) {
    CDialog::DoDataExchange(pDX);
    DDX_Control(pDX, IDC_DEVICE_LIST, m_deviceList);
    DDX_Control(pDX, IDC_REMOTE_ADDRESS, m_remoteAddress);
    DDX_Text(pDX, IDC_REMOTE_PORT, m_remotePort);
    DDX_Text(pDX, IDC_LOCAL_PORT, m_localPort);
    DDX_Control(pDX, IDC_LOG, m_logEdit);
    DDX_Text(pDX, IDC_MESSAGE, m_message);
    DDX_Text(pDX, IDC_FRAME_ID, m_frameId);
}

BOOL CPelkoDlg::OnInitDialog() {
    CDialog::OnInitDialog();

    // The base call has already filled the fields from the constructor's zeros, so the port is set
    // here and the fields are filled again below.
    m_localPort = DEFAULT_LOCAL_PORT;
    CDatagramLink& link = static_cast<CPelkoApp*>(AfxGetApp())->m_link;
    link.m_port = DEFAULT_LOCAL_PORT;
    link.m_rebind = true;
    UpdateData(FALSE);

    m_devices = nullptr;
    m_history.Load();
    // Taken before anything is added to the title, because PlainTitle builds on it each time.
    m_title = GetWindowText();

    CMenu* systemMenu = GetSystemMenu(FALSE);
    // Each item's access key its own: the system's items' first, then About's, sending's, and
    // the log's commands take what is left.
    const TCHAR* aboutText = AfxFindString(IDS_ABOUTBOX);
    const bool about = systemMenu != nullptr && aboutText != nullptr && *aboutText != 0;
    // A string of one character, or an empty one without an About item. It is passed along with
    // the items added before About, so that they leave its access key free.
    const TCHAR aboutKey[] = {about ? AccessKey(aboutText) : TCHAR{0}, 0};
    if (systemMenu != nullptr) {
        const TCHAR* repeatText = AfxFindString(IDS_SEND_REPEATEDLY);
        const TCHAR* stopText = AfxFindString(IDS_STOP_SENDING);
        if (repeatText != nullptr && stopText != nullptr) {
            systemMenu->AppendMenu(MF_SEPARATOR);
            systemMenu->AppendMenu(
                MF_STRING, IDM_SEND_REPEATEDLY,
                WithFreeAccessKey(*systemMenu, repeatText, aboutKey).GetString());
            systemMenu->AppendMenu(MF_STRING | MF_GRAYED, IDM_STOP_SENDING,
                                   WithFreeAccessKey(*systemMenu, stopText, aboutKey).GetString());
        }
    }
    // The log's views and commands, after the window's own and before About.
    m_logCommands.SetUp(systemMenu, aboutKey);
    m_logCommands.SetOpener([this](const std::filesystem::path& path) { m_viewers.Open(path); });
    if (about) {
        systemMenu->AppendMenu(MF_SEPARATOR);
        systemMenu->AppendMenu(MF_STRING, IDM_ABOUTBOX,
                               WithFreeAccessKey(*systemMenu, aboutText).GetString());
    }

    SetIcon(m_hIcon, TRUE);
    SetIcon(m_hIcon, FALSE);

    m_logCommands.OpenLog();
    SetTimer(REFRESH_TIMER_ID, REFRESH_PERIOD_MS, nullptr);
    // The arguments wait for a short timer, so that OnInitDialog has returned before they are
    // dealt with.
    if (!AfxGetApp()->Arguments().empty()) {
        SetTimer(OPEN_FILES_TIMER_ID, 1, nullptr);
    }
    return TRUE;
}

// Windows uses the low four bits of a system command's id for itself, so they are masked off
// before comparing. An id added to this menu must therefore have those bits zero, or it would
// never match. The base class gets the id unmasked.
void CPelkoDlg::OnSysCommand(UINT id, LPARAM lParam) {
    if ((id & 0xFFF0) == IDM_ABOUTBOX) {
        CAboutDlg about;
        about.DoModal();
    } else if ((id & 0xFFF0) == IDM_SEND_REPEATEDLY) {
        OnSendRepeatedly();
    } else if ((id & 0xFFF0) == IDM_STOP_SENDING) {
        StopSending();
    } else if (!m_logCommands.Run(id & 0xFFF0)) {
        CDialog::OnSysCommand(id, lParam);
    }
}

void CPelkoDlg::OnPaint() {
    if (IsIconic()) {
        CPaintDC dc(this);
        SendMessage(WM_ICONERASEBKGND, reinterpret_cast<WPARAM>(dc.GetSafeHdc()), 0);
        const int cxIcon = GetSystemMetrics(SM_CXICON);
        const int cyIcon = GetSystemMetrics(SM_CYICON);
        RECT rect;
        GetClientRect(&rect);
        // Centres the icon, rounding up: a client area 37 wide and an icon of 32 give x = 3.
        const int x = (rect.right - rect.left - cxIcon + 1) / 2;
        const int y = (rect.bottom - rect.top - cyIcon + 1) / 2;
        dc.DrawIcon(x, y, m_hIcon);
    } else {
        CDialog::OnPaint();
    }
}

HCURSOR CPelkoDlg::OnQueryDragIcon() {
    return static_cast<HCURSOR>(m_hIcon);
}

void CPelkoDlg::OnSend() {
    // A failed read was reported; the line goes out with the fields as they stand.
    UpdateData(TRUE);
    SendMessageLine();
}

// Sends m_message with the fields as last read, so the caller runs UpdateData first. False means
// the line was too long: nothing was sent, and any repetition has been stopped.
bool CPelkoDlg::SendMessageLine() {
    CDatagramLink& link = static_cast<CPelkoApp*>(AfxGetApp())->m_link;
    DWORD address = 0;
    m_remoteAddress.GetAddress(address);
    int length = 0;
    const BYTE* payload = UnescapeForSend(m_message, &length);
    if (payload == nullptr) {
        // Ended first: no tick may come while the box is open.
        StopSending();
        AfxMessageBox(_T("This line is too long to send: one message holds at most 255 bytes."),
                      MB_ICONEXCLAMATION | MB_OK);
        return false;
    }
    link.Send(address, m_remotePort, m_frameId, payload, length);
    // Kept among what arrived: at once, or after the replies still waiting to be shown.
    const INT_PTR from = m_log.End() - 1;
    // Noted before Sent to tell whether the log changed. Lines() alone is not enough: it stays the
    // same when one line is added and the oldest goes.
    const INT_PTR lines = m_log.Lines();
    const INT_PTR first = m_log.First();
    if (m_session.Sent(address, m_remotePort, m_frameId, link.m_port, payload, length,
                       link.HasMessages()) &&
        (m_log.Lines() != lines || m_log.First() != first)) {
        ShowNewLines(from);
    }
    if (m_history.Add(m_message)) {
        m_history.Store();
    }
    return true;
}

// The order decides who gets a key. The log's shortcuts come first, then the message field's
// history, for keys without Shift, Ctrl or Alt. Escape goes to m_logCommands, then stops a
// repetition, and only after that reaches the base dialog, where it means Cancel.
BOOL CPelkoDlg::PreTranslateMessage(MSG* pMsg) {
    if (m_logCommands.Key(*pMsg)) {
        return TRUE;
    }
    // GetKeyState is negative while a key is down, so >= 0 means it is up.
    const bool plainKey = pMsg->message == WM_KEYDOWN && GetKeyState(VK_SHIFT) >= 0 &&
                          GetKeyState(VK_CONTROL) >= 0 && GetKeyState(VK_MENU) >= 0;
    if (!plainKey) {
        return CDialog::PreTranslateMessage(pMsg);
    }
    CWnd* field = GetDlgItem(IDC_MESSAGE);
    const WPARAM key = pMsg->wParam;
    if (field != nullptr && pMsg->hwnd == field->m_hWnd && m_history.Key(*field, key)) {
        return TRUE;
    }
    if (key == VK_ESCAPE && m_logCommands.Escape()) {
        return TRUE;
    }
    if (key == VK_ESCAPE && IsSending()) {
        StopSending();
        return TRUE;
    }
    return CDialog::PreTranslateMessage(pMsg);
}

// Only leaves the new port and the flag with the link; no call to the link is made here.
void CPelkoDlg::OnSetLocalPort() {
    CDatagramLink& link = static_cast<CPelkoApp*>(AfxGetApp())->m_link;
    UpdateData(TRUE);
    link.m_port = m_localPort;
    link.m_rebind = true;
}

// Send Repeatedly: the message line goes out on a steady pace until the count is reached, the
// user stops it, or a field cannot be read.
void CPelkoDlg::OnSendRepeatedly() {
    CWinApp* app = AfxGetApp();
    CSendRepeatedlyDlg ask(this);
    ask.m_interval = app->GetProfileInt(kRepeatSection, _T("Interval"), 1000);
    // A stored interval out of range falls back to 1000, so the dialog opens with a value it can
    // accept.
    if (ask.m_interval < 1 || ask.m_interval > MAX_REPEAT_INTERVAL_MS) {
        ask.m_interval = 1000;
    }
    ask.m_count = app->GetProfileInt(kRepeatSection, _T("Count"), 0);
    if (ask.m_count > MAX_REPEAT_COUNT) {
        ask.m_count = 0;
    }
    if (ask.DoModal() != IDOK) {
        return;
    }
    app->WriteProfileInt(kRepeatSection, _T("Interval"), static_cast<int>(ask.m_interval));
    app->WriteProfileInt(kRepeatSection, _T("Count"), static_cast<int>(ask.m_count));

    // Stopped only once the dialog was accepted: cancelling it leaves a running repetition as it
    // was.
    StopSending();
    if (!m_repeat.Start(this, REPEAT_TIMER_ID, ask.m_interval, ask.m_count)) {
        return;
    }
    if (CMenu* systemMenu = GetSystemMenu(FALSE)) {
        systemMenu->EnableMenuItem(IDM_STOP_SENDING, MF_ENABLED);
    }
    // The first line goes out now, before the window is redrawn with its new title.
    OnRepeatTick();
    // The first tick may already have ended the repetition, for instance on a line too long, and
    // then the plain title must stay.
    if (IsSending()) {
        ShowSendingTitle();
    }
}

// Does nothing when no repetition runs, so SendMessageLine can call it for a single Send as well.
void CPelkoDlg::StopSending() {
    if (!IsSending()) {
        return;
    }
    m_repeat.Stop();
    SetWindowText(PlainTitle());
    if (CMenu* systemMenu = GetSystemMenu(FALSE)) {
        systemMenu->EnableMenuItem(IDM_STOP_SENDING, MF_GRAYED);
    }
}

// One tick may owe several lines: with 3 due, the fields are read once and the line goes out three
// times.
void CPelkoDlg::OnRepeatTick() {
    long long due = m_repeat.TakeDue();
    if (due == 0) {
        return;
    }
    // The fields as Send reads them. One that cannot be read ends the repetition before its
    // usual message comes up, and nothing goes out.
    if (!UpdateData(TRUE, DDXReport::Silent)) {
        // Stopped before the second UpdateData, which reports the bad field: a tick while that
        // message is open would fail on the same field again.
        StopSending();
        UpdateData(TRUE);
        return;
    }
    for (; due > 0; --due) {
        // SendMessageLine has already stopped the repetition here, so returning is enough.
        if (!SendMessageLine()) {
            return;
        }
        // False ends the repetition, and lines still due are dropped: if it comes after the second
        // of 3, the third is not sent.
        if (!m_repeat.Sent()) {
            StopSending();
            return;
        }
    }
    if (m_repeat.TitleDue()) {
        ShowSendingTitle();
    }
}

void CPelkoDlg::ShowSendingTitle() {
    CString title;
    title.Format(_T("%s - sending every %u ms (%u sent)"), PlainTitle().GetString(),
                 m_repeat.Interval(), m_repeat.SentCount());
    SetWindowText(title);
    m_repeat.TitleShown();
}

// True means the message is dealt with and *result is the answer to it; other messages go on to
// the base class and its message map.
BOOL CPelkoDlg::OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) {
    // The log's commands, from its context menu: the log's own object does them.
    if (m_logCommands.Message(message, wParam, lParam)) {
        *result = 0;
        return TRUE;
    }
    return CDialog::OnWndMsg(message, wParam, lParam, result);
}

// Starts from m_title at each call, so the recording's name and the filter never pile up. With
// both, the order is title, recording, filter.
CString CPelkoDlg::PlainTitle() const {
    CString title = m_title;
    if (IsRecording()) {
        title += _T(" - recording ");
        title += NameOf(m_session.Recording()->Path());
    }
    const CString filter = m_logCommands.FilterTitle();
    if (!filter.IsEmpty()) {
        title += _T(" - ");
        title += filter;
    }
    return title;
}

// While a repetition runs this keeps its progress in the title, around the fresh plain one. The
// constructor hands it to m_logCommands as a callback, so it can be called in either state.
void CPelkoDlg::ShowPlainTitle() {
    if (IsSending()) {
        ShowSendingTitle();
    } else {
        SetWindowText(PlainTitle());
    }
}
