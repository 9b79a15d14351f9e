/*
 * Keeps sent lines newest first and walks them for the message field. m_shown is the index on
 * view, or -1 outside a walk. Older begins a walk by setting the field's text aside in m_typed;
 * Newer, stepping past the start, and PutBack return it. Older and Newer first call TakeEdits, so
 * an edited line counts as newly typed.
 */
#include "ui/SendHistory.h"

#include "platform/CWinApp.h"

namespace {

CString EntryName(int index) {
    CString name;
    name.Format(_T("Line%d"), index + 1);
    return name;
}

} // namespace

bool CSendHistory::Add(const CString& line) {
    m_shown = -1;
    if (!m_lines.empty() && m_lines.front() == line) {
        return false;
    }
    m_lines.push_front(line);
    while (static_cast<int>(m_lines.size()) > m_maxLines) {
        m_lines.pop_back();
    }
    return true;
}

void CSendHistory::TakeEdits(const CString& field) {
    if (m_shown >= 0 && field != m_lines[static_cast<size_t>(m_shown)]) {
        m_shown = -1;
    }
}

bool CSendHistory::Older(CString& field) {
    TakeEdits(field);
    int next = m_shown + 1;
    // With C, B, A kept and C still in the field, Up starts at 1 and shows B. Down then reaches 0,
    // below m_first, and puts back the typed C.
    if (m_shown < 0) {
        // The line just sent is still in the field: Up shows the one before it.
        next = !m_lines.empty() && m_lines.front() == field ? 1 : 0;
        if (next >= static_cast<int>(m_lines.size())) {
            return false;
        }
        m_typed = field;
        m_first = next;
    }
    if (next >= static_cast<int>(m_lines.size())) {
        return false;
    }
    m_shown = next;
    field = m_lines[static_cast<size_t>(next)];
    return true;
}

// Up and Down are consumed even when there is nothing to show; Escape only during a walk, so that
// otherwise it keeps its other uses.
bool CSendHistory::Key(CWnd& field, WPARAM key) {
    if (key != VK_UP && key != VK_DOWN && !(key == VK_ESCAPE && IsWalking())) {
        return false;
    }
    CString text = field.GetWindowText();
    const bool recalled = key == VK_UP ? Older(text) : key == VK_DOWN ? Newer(text) : PutBack(text);
    if (recalled) {
        field.SetWindowText(text);
        const auto end = static_cast<WPARAM>(text.GetLength());
        field.SendMessage(EM_SETSEL, end, static_cast<LPARAM>(end));
    }
    return true;
}

bool CSendHistory::Newer(CString& field) {
    TakeEdits(field);
    if (m_shown < 0) {
        return false;
    }
    --m_shown;
    if (m_shown < m_first) {
        m_shown = -1;
        field = m_typed;
    } else {
        field = m_lines[static_cast<size_t>(m_shown)];
    }
    return true;
}

bool CSendHistory::PutBack(CString& field) {
    if (m_shown < 0) {
        return false;
    }
    m_shown = -1;
    field = m_typed;
    return true;
}

void CSendHistory::Load() {
    m_lines.clear();
    m_shown = -1;
    CWinApp* app = AfxGetApp();
    if (app == nullptr) {
        return;
    }
    const int count = static_cast<int>(app->GetProfileInt(m_section, _T("Count"), 0));
    for (int i = 0; i < count && i < m_maxLines; ++i) {
        m_lines.push_back(app->GetProfileString(m_section, EntryName(i)));
    }
}

// Entries left from a longer history stay stored, but Load stops at Count.
void CSendHistory::Store() const {
    CWinApp* app = AfxGetApp();
    if (app == nullptr) {
        return;
    }
    for (int i = 0; i < static_cast<int>(m_lines.size()); ++i) {
        app->WriteProfileString(m_section, EntryName(i), m_lines[static_cast<size_t>(i)]);
    }
    app->WriteProfileInt(m_section, _T("Count"), static_cast<int>(m_lines.size()));
}
