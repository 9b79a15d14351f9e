// The dialog templates and the string table.
#include "platform/Resources.h"
#include "ui/Resource.h"

namespace {

// WS_VISIBLE is set on every control, so a window's controls show together with it.
constexpr DWORD CHILD = WS_CHILD | WS_VISIBLE;
// Without ES_AUTOHSCROLL a single-line field takes no more text than fits its width, which would
// cut long messages short.
constexpr DWORD EDIT_FIELD = CHILD | WS_BORDER | WS_TABSTOP | ES_AUTOHSCROLL;

// The order of the rows is the Tab order. Send, not Exit, is the default button, so Enter sends
// although Exit carries IDOK. The device list sorts itself: a row's index does not tell when the
// device was added. Places and sizes are in dialog units; the right-hand column ends at 528 (346 +
// 182, 478 + 50, 444 + 84), 7 short of the window's 535.
constexpr DialogItemTemplate kPelkoItems[] = {
    {IDOK, _T("Button"), _T("Exit"), 478, 248, 50, 16, CHILD | WS_TABSTOP, 0},
    {IDC_REMOTE_ADDRESS_LABEL, _T("Static"), _T("Remote IP Address:"), 135, 278, 65, 8,
     CHILD | SS_LEFT | WS_GROUP, 0},
    {IDC_REMOTE_ADDRESS, _T("SysIPAddress32"), _T(""), 206, 275, 100, 15, CHILD | WS_TABSTOP, 0},
    {IDC_REMOTE_PORT_LABEL, _T("Static"), _T("Remote Port:"), 316, 278, 44, 8,
     CHILD | SS_LEFT | WS_GROUP, 0},
    {IDC_REMOTE_PORT, _T("Edit"), _T(""), 367, 276, 40, 14, EDIT_FIELD, 0},
    {IDC_LOCAL_PORT_LABEL, _T("Static"), _T("Local Port:"), 7, 278, 35, 8,
     CHILD | SS_LEFT | WS_GROUP, 0},
    {IDC_LOCAL_PORT, _T("Edit"), _T(""), 48, 276, 40, 14, EDIT_FIELD, 0},
    {IDC_DEVICE_LIST, _T("ListBox"), _T(""), 346, 7, 182, 234,
     CHILD | LBS_NOTIFY | LBS_SORT | LBS_NOINTEGRALHEIGHT | WS_VSCROLL | WS_BORDER | WS_TABSTOP, 0},
    {IDC_MESSAGE, _T("Edit"), _T(""), 61, 249, 279, 14, EDIT_FIELD, 0},
    {IDC_SEND, _T("Button"), _T("Send"), 7, 249, 52, 14, CHILD | BS_DEFPUSHBUTTON | WS_TABSTOP, 0},
    {IDC_LOG, _T("Edit"), _T(""), 7, 7, 334, 234,
     CHILD | ES_MULTILINE | ES_READONLY | ES_AUTOVSCROLL | ES_AUTOHSCROLL | WS_VSCROLL |
         WS_HSCROLL | WS_TABSTOP,
     WS_EX_DLGMODALFRAME},
    {IDC_DISCOVER, _T("Button"), _T("Zarvo Discover"), 356, 248, 114, 15, CHILD | WS_TABSTOP, 0},
    {IDC_SET_LOCAL_PORT, _T("Button"), _T("Set"), 92, 276, 27, 14, CHILD | WS_TABSTOP, 0},
    {IDC_FRAME_ID_LABEL, _T("Static"), _T("ID:"), 422, 279, 11, 8, CHILD | SS_LEFT | WS_GROUP, 0},
    {IDC_FRAME_ID, _T("Edit"), _T(""), 444, 276, 84, 14, EDIT_FIELD, 0},
};

// The controls without a label, named for screen readers only.
constexpr AccessibleName kPelkoNames[] = {
    {IDC_DEVICE_LIST, _T("Devices")},
    {IDC_MESSAGE, _T("Message")},
    {IDC_LOG, _T("Log")},
};

// The log, which grows for as long as the program runs.
constexpr int kPelkoOwnEdits[] = {IDC_LOG};

// WS_THICKFRAME lets the user resize this window; the other templates here have a fixed size.
// Dialog units follow the font, so another face or point size rescales the whole layout. The
// counts come from sizeof, so a row added to an array needs no change here.
constexpr DialogTemplate kPelkoDialog = {
    _T("Pelko"),
    0,
    0,
    535,
    297,
    WS_POPUP | WS_VISIBLE | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | DS_SETFONT | DS_FIXEDSYS,
    WS_EX_APPWINDOW,
    _T("MS Shell Dlg"),
    8,
    kPelkoItems,
    static_cast<int>(sizeof kPelkoItems / sizeof kPelkoItems[0]),
    kPelkoNames,
    static_cast<int>(sizeof kPelkoNames / sizeof kPelkoNames[0]),
    kPelkoOwnEdits,
    static_cast<int>(sizeof kPelkoOwnEdits / sizeof kPelkoOwnEdits[0])};

// A capture file's viewer: its log alone.
constexpr DialogItemTemplate kViewerItems[] = {
    {IDC_LOG, _T("Edit"), _T(""), 7, 7, 521, 283,
     CHILD | ES_MULTILINE | ES_READONLY | ES_AUTOVSCROLL | ES_AUTOHSCROLL | WS_VSCROLL |
         WS_HSCROLL | WS_TABSTOP,
     WS_EX_DLGMODALFRAME},
};
// The viewer's log has the same control id as the terminal's; the two never meet, as ids need to
// be unique only within one window.
constexpr AccessibleName kViewerNames[] = {
    {IDC_LOG, _T("Log")},
};
// The list of own edits is the terminal's, which fits only because both logs are IDC_LOG: a new id
// for the viewer's log would need a list of its own. The log leaves a margin of 7 on each side, 7
// + 521 + 7 = 535 across and 7 + 283 + 7 = 297 down.
constexpr DialogTemplate kCaptureViewer = {
    _T("Pelko"),
    0,
    0,
    535,
    297,
    WS_POPUP | WS_VISIBLE | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX | DS_SETFONT | DS_FIXEDSYS,
    WS_EX_APPWINDOW,
    _T("MS Shell Dlg"),
    8,
    kViewerItems,
    static_cast<int>(sizeof kViewerItems / sizeof kViewerItems[0]),
    kViewerNames,
    static_cast<int>(sizeof kViewerNames / sizeof kViewerNames[0]),
    kPelkoOwnEdits,
    static_cast<int>(sizeof kPelkoOwnEdits / sizeof kPelkoOwnEdits[0])};
// A log's graph: the graph control alone.
constexpr DialogItemTemplate kGraphItems[] = {
    {IDC_GRAPH, _T("PelkoGraph"), _T(""), 0, 0, 535, 297, CHILD | WS_TABSTOP, 0},
};
// The control's own text is empty, so a screen reader has only this name to go by.
constexpr AccessibleName kGraphNames[] = {
    {IDC_GRAPH, _T("Graph")},
};
// The control covers the whole client area, so both sizes must change together. PelkoGraph is not
// a window class of the system's: it has to be registered before this dialog is created. With no
// edit control here, the last two members are left out.
constexpr DialogTemplate kGraph = {_T("Graph - Pelko"),
                                   0,
                                   0,
                                   535,
                                   297,
                                   WS_POPUP | WS_VISIBLE | WS_CAPTION | WS_SYSMENU |
                                       WS_MINIMIZEBOX | DS_SETFONT | DS_FIXEDSYS,
                                   WS_EX_APPWINDOW,
                                   _T("MS Shell Dlg"),
                                   8,
                                   kGraphItems,
                                   static_cast<int>(sizeof kGraphItems / sizeof kGraphItems[0]),
                                   kGraphNames,
                                   static_cast<int>(sizeof kGraphNames / sizeof kGraphNames[0])};

// For an SS_ICON control the text "#128" means the icon with resource number 128, the value of
// IDR_MAINFRAME, so the two change together. Both statics share IDC_STATIC and cannot be told
// apart by id.
constexpr DialogItemTemplate kAboutItems[] = {
    {IDC_STATIC, _T("Static"), _T("#128"), 11, 17, 20, 20, CHILD | SS_ICON, 0},
    {IDC_STATIC, _T("Static"), _T("Pelko Version 1.0"), 40, 10, 119, 8,
     CHILD | SS_NOPREFIX | WS_GROUP, 0},
    {IDOK, _T("Button"), _T("OK"), 178, 7, 50, 16, CHILD | BS_DEFPUSHBUTTON | WS_GROUP | WS_TABSTOP,
     0},
};

// WS_VISIBLE is left out, as in the other dialogs that wait for an answer: running a dialog
// modally shows it anyway.
constexpr DialogTemplate kAboutBox = {_T("About Pelko"),
                                      0,
                                      0,
                                      235,
                                      55,
                                      WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME |
                                          DS_SETFONT | DS_FIXEDSYS,
                                      0,
                                      _T("MS Shell Dlg"),
                                      8,
                                      kAboutItems,
                                      static_cast<int>(sizeof kAboutItems / sizeof kAboutItems[0])};

// Asks how often, and how many times, the message line is sent.
constexpr DialogItemTemplate kRepeatItems[] = {
    {IDC_REPEAT_INTERVAL_LABEL, _T("Static"), _T("&Interval (ms):"), 7, 9, 100, 8,
     CHILD | SS_LEFT | WS_GROUP, 0},
    {IDC_REPEAT_INTERVAL, _T("Edit"), _T(""), 110, 7, 50, 14, EDIT_FIELD, 0},
    {IDC_REPEAT_COUNT_LABEL, _T("Static"), _T("&Count (0: until stopped):"), 7, 27, 100, 8,
     CHILD | SS_LEFT | WS_GROUP, 0},
    {IDC_REPEAT_COUNT, _T("Edit"), _T(""), 110, 25, 50, 14, EDIT_FIELD, 0},
    {IDOK, _T("Button"), _T("Start"), 168, 7, 50, 14,
     CHILD | BS_DEFPUSHBUTTON | WS_GROUP | WS_TABSTOP, 0},
    {IDCANCEL, _T("Button"), _T("Cancel"), 168, 25, 50, 14, CHILD | WS_TABSTOP, 0},
};

constexpr DialogTemplate kSendRepeatedly = {
    _T("Send Repeatedly"),
    0,
    0,
    225,
    46,
    WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_SETFONT | DS_FIXEDSYS,
    0,
    _T("MS Shell Dlg"),
    8,
    kRepeatItems,
    static_cast<int>(sizeof kRepeatItems / sizeof kRepeatItems[0])};

// A long save's progress.
constexpr DialogItemTemplate kSaveProgressItems[] = {
    {IDC_SAVE_PROGRESS, _T("Static"), _T("Saving the log..."), 7, 9, 200, 8,
     CHILD | SS_LEFT | SS_NOPREFIX, 0},
    {IDCANCEL, _T("Button"), _T("Cancel"), 157, 24, 50, 14,
     CHILD | BS_DEFPUSHBUTTON | WS_GROUP | WS_TABSTOP, 0},
};

// WS_VISIBLE is needed here, since a dialog that runs beside its owner is not shown by a modal
// loop. Cancel is the default button and the only one, so Enter cancels just as Escape does.
// SS_NOPREFIX shows an ampersand in the progress text as it is.
constexpr DialogTemplate kSaveProgress = {
    _T("Saving the Log"),
    0,
    0,
    214,
    45,
    WS_POPUP | WS_VISIBLE | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_SETFONT | DS_FIXEDSYS,
    0,
    _T("MS Shell Dlg"),
    8,
    kSaveProgressItems,
    static_cast<int>(sizeof kSaveProgressItems / sizeof kSaveProgressItems[0])};

// Which messages the log shows.
constexpr DialogItemTemplate kFilterItems[] = {
    {IDC_FILTER_TEXT_LABEL, _T("Static"), _T("&Text:"), 7, 9, 40, 8, CHILD | SS_LEFT | WS_GROUP, 0},
    {IDC_FILTER_TEXT, _T("Edit"), _T(""), 50, 7, 203, 14, EDIT_FIELD, 0},
    {IDC_FILTER_REGEX, _T("Button"), _T("&Regular expression"), 50, 25, 90, 12,
     CHILD | BS_AUTOCHECKBOX | WS_GROUP | WS_TABSTOP, 0},
    {IDC_FILTER_MATCH_CASE, _T("Button"), _T("Match &case"), 148, 25, 70, 12,
     CHILD | BS_AUTOCHECKBOX | WS_TABSTOP, 0},
    {IDC_FILTER_HIDE, _T("Button"), _T("&Hide matching lines (show every other line)"), 50, 39, 203,
     12, CHILD | BS_AUTOCHECKBOX | WS_TABSTOP, 0},
    {IDC_FILTER_ENGINE_NOTE, _T("Static"), _T(""), 50, 53, 203, 16,
     CHILD | SS_LEFT | SS_NOPREFIX | WS_GROUP, 0},
    {IDC_FILTER_SENDER_LABEL, _T("Static"), _T("Sen&der:"), 7, 75, 40, 8,
     CHILD | SS_LEFT | WS_GROUP, 0},
    {IDC_FILTER_SENDER, _T("Edit"), _T(""), 50, 73, 80, 14, EDIT_FIELD, 0},
    {IDC_FILTER_SENDER_HINT, _T("Static"), _T("address[:port]; empty: any"), 135, 75, 118, 8,
     CHILD | SS_LEFT | SS_NOPREFIX | WS_GROUP, 0},
    {IDC_FILTER_DIRECTION, _T("Button"), _T("Direction"), 7, 91, 246, 28,
     CHILD | BS_GROUPBOX | WS_GROUP, 0},
    {IDC_FILTER_BOTH, _T("Button"), _T("&Both"), 15, 103, 50, 12,
     CHILD | BS_AUTORADIOBUTTON | WS_GROUP | WS_TABSTOP, 0},
    {IDC_FILTER_RECEIVED, _T("Button"), _T("Recei&ved"), 70, 103, 60, 12,
     CHILD | BS_AUTORADIOBUTTON, 0},
    {IDC_FILTER_SENT, _T("Button"), _T("&Sent"), 135, 103, 50, 12, CHILD | BS_AUTORADIOBUTTON, 0},
    {IDOK, _T("Button"), _T("Filter"), 149, 126, 50, 14,
     CHILD | BS_DEFPUSHBUTTON | WS_GROUP | WS_TABSTOP, 0},
    {IDCANCEL, _T("Button"), _T("Cancel"), 203, 126, 50, 14, CHILD | WS_TABSTOP, 0},
};

// WS_GROUP on Both opens the group of radio buttons and WS_GROUP on the Filter button ends it;
// without either, the arrow keys and the automatic unchecking would reach the wrong controls. The
// letters T, R, C, H, D, B, V and S are taken as mnemonics, so a new control needs another one.
constexpr DialogTemplate kFilter = {_T("Filter"),
                                    0,
                                    0,
                                    260,
                                    147,
                                    WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME |
                                        DS_SETFONT | DS_FIXEDSYS,
                                    0,
                                    _T("MS Shell Dlg"),
                                    8,
                                    kFilterItems,
                                    static_cast<int>(sizeof kFilterItems / sizeof kFilterItems[0])};

// The constructor of the one global object fills the tables before main runs, so no start-up call
// is needed. Nothing here can be named from outside: put in a static library, this object file
// would be dropped by the linker unless told to keep it.
struct Registrar {
    Registrar() {
        // Templates are handed over by address, which is sound because they are constants that
        // last as long as the program. A new dialog needs its line here, under the id its class
        // passes to CDialog.
        AfxRegisterDialogTemplate(IDD_PELKO_DIALOG, &kPelkoDialog);
        AfxRegisterDialogTemplate(IDD_ABOUTBOX, &kAboutBox);
        AfxRegisterDialogTemplate(IDD_SEND_REPEATEDLY, &kSendRepeatedly);
        AfxRegisterDialogTemplate(IDD_SAVE_PROGRESS, &kSaveProgress);
        AfxRegisterDialogTemplate(IDD_FILTER, &kFilter);
        AfxRegisterDialogTemplate(IDD_CAPTURE_VIEWER, &kCaptureViewer);
        AfxRegisterDialogTemplate(IDD_GRAPH, &kGraph);
        // The mnemonics A, P and T keep clear of the letters the English system menu already uses:
        // R, M, S, N, X and C.
        AfxRegisterString(IDS_ABOUTBOX, _T("&About Pelko..."));
        AfxRegisterString(IDS_SEND_REPEATEDLY, _T("Send Re&peatedly..."));
        AfxRegisterString(IDS_STOP_SENDING, _T("S&top Sending"));
        AfxRegisterString(AFX_IDS_APP_TITLE, _T("Pelko"));
    }
} const g_registrar;

} // namespace
