// The lines sent from the message field, newest first, and the walk through them with Up and
// Down that shells and serial terminals offer. The line being typed is kept while walking and
// comes back past the newest line, or at once with Escape.
#pragma once

#include "platform/CString.h"
#include "platform/CWnd.h"

#include <deque>

class CSendHistory {
public:
    static constexpr int MAX_LINES = 100;

    // The lines are kept in the profile's section, at most maxLines of them.
    explicit CSendHistory(const TCHAR* section = _T("History"), int maxLines = MAX_LINES)
        : m_section(section), m_maxLines(maxLines) {}

    // A line that was sent; ends any walk. A line equal to the newest one is not added again.
    // Returns whether the lines changed.
    bool Add(const CString& line);

    // Up and Down for a field that holds field now: true with the line to show in it, false
    // when there is nothing older (or newer). A recalled line the user has changed counts as
    // the line being typed, so that nothing typed is lost.
    bool Older(CString& field);
    bool Newer(CString& field);
    // Escape: true with the line being typed, when walking.
    bool PutBack(CString& field);
    bool IsWalking() const { return m_shown >= 0; }
    // A plain key in the field the lines go into: Up, Down, and Escape while walking show the
    // line they give (the caret at its end); false for any other key.
    bool Key(CWnd& field, WPARAM key);

    const std::deque<CString>& Lines() const { return m_lines; }

    // The lines kept in the user's profile, so that they outlive the program.
    void Load();
    void Store() const;

private:
    // Whether the field still shows the recalled line; if not, what it holds becomes the line
    // being typed.
    void TakeEdits(const CString& field);

    const TCHAR* m_section;
    int m_maxLines;
    std::deque<CString> m_lines;
    int m_shown = -1; // the line the field shows, -1 for the line being typed
    int m_first = 0;  // where the walk began: the newest line is skipped when the field holds it
    CString m_typed;
};
