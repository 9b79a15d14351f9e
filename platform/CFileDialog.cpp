/*
 * Asks the user for a file through the backend's dialog. DoModal splits the filter text into
 * pairs, bundles them with the settings into a request, and stores the chosen path and kind only
 * on success. GetFileName then works from that stored path.
 */
#include "platform/CFileDialog.h"

#include "platform/CWinApp.h"
#include "platform/CWnd.h"
#include "platform/detail/Backend.h"

CFileDialog::CFileDialog(BOOL openFileDialog, LPCTSTR defaultExt, LPCTSTR fileName, DWORD flags,
                         LPCTSTR filter, CWnd* parent)
    : m_open(openFileDialog != FALSE), m_defaultExt(defaultExt != nullptr ? defaultExt : _T("")),
      m_fileName(fileName != nullptr ? fileName : _T("")), m_flags(flags),
      m_filter(filter != nullptr ? filter : _T("")), m_parent(parent) {}

INT_PTR CFileDialog::DoModal() {
    // The filter's pairs: a kind's name, then its patterns.
    std::vector<std::pair<CString, CString>> kinds;
    const auto text = m_filter.View();
    size_t at = 0;
    // "Text (*.txt)|*.txt||" has bars at 12 and 18, which gives one pair; the next search starts
    // at 19, finds a bar right there and stops. A name with no bar after it is dropped.
    while (at < text.size()) {
        const size_t bar = text.find(_T('|'), at);
        if (bar == text.npos || bar == at) {
            break;
        }
        const size_t end = text.find(_T('|'), bar + 1);
        kinds.emplace_back(
            CString(text.substr(at, bar - at)),
            CString(text.substr(bar + 1, (end == text.npos ? text.size() : end) - bar - 1)));
        // The last pattern may lack its closing bar; it then runs to the end of the text.
        if (end == text.npos) {
            break;
        }
        at = end + 1;
    }
    CWnd* owner = m_parent != nullptr ? m_parent : AfxGetApp()->m_pMainWnd;
    // The overwrite question is requested only when saving, although the default flags carry it
    // for opening too.
    detail::FileDialogRequest request{m_open,
                                      owner != nullptr ? owner->GetSafeHwnd() : nullptr,
                                      m_title,
                                      kinds,
                                      m_defaultExt,
                                      m_fileName,
                                      static_cast<int>(m_nFilterIndex),
                                      !m_open && (m_flags & OFN_OVERWRITEPROMPT) != 0,
                                      m_initialFolder};
    CString path;
    int kind = request.kind;
    if (!detail::RunFileDialog(request, path, kind)) {
        // A cancelled dialog keeps the earlier path and filter index.
        return IDCANCEL;
    }
    m_path = path;
    m_nFilterIndex = static_cast<DWORD>(kind);
    return IDOK;
}

CString CFileDialog::GetFileName() const {
    const auto text = m_path.View();
    // Either separator counts, so "a\b/c.txt" gives "c.txt"; a path with neither is returned
    // whole.
    const size_t slash = text.find_last_of(_T("/\\"));
    return CString(slash == text.npos ? text : text.substr(slash + 1));
}
