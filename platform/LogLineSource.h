// The lines a log control shows when they live elsewhere (a file), as a virtual list's items:
// the control asks for the lines it draws and keeps of the others only a sparse index.
#pragma once

#include "platform/CString.h"
#include "platform/Types.h"

#include <vector>

// Lines are numbered from the first the source ever held; those before First() are gone for
// good. The control indexes lines in blocks of this many.
constexpr INT_PTR kLogBlockLines = 64;

class CLogLineSource {
public:
    // The lines held: [First(), End()), at least one. First() is a multiple of kLogBlockLines.
    virtual INT_PTR First() = 0;
    virtual INT_PTR End() = 0;
    // A line shown before the first, saying what is gone; empty for none.
    virtual CString Notice() = 0;
    // Appends lines [first, first + count) to lines, each without its line break.
    virtual void GetLines(INT_PTR first, int count, std::vector<CString>& lines) = 0;
    // The characters of a whole block of lines, a line break after each, and at least its
    // longest line's, when the source knows them without reading the lines: the control then
    // indexes a long log at once. False: the lines are read.
    virtual bool BlockSize(INT_PTR block, INT_PTR& chars, INT_PTR& longest) {
        (void)block, (void)chars, (void)longest;
        return false;
    }

protected:
    ~CLogLineSource() = default;
};

// The log control's messages for a source: EM_SETLINESOURCE takes the source in lParam (0: the
// control's own text again, empty); EM_LINESCHANGED says that the lines from lParam on changed
// or were added, and that First() or Notice() may have moved.
constexpr UINT EM_SETLINESOURCE = 0x0400 + 0x150;
constexpr UINT EM_LINESCHANGED = 0x0400 + 0x151;
// Items the log control's context menu shows after its own: lParam is the menu (0: none), which
// stays its owner's; choosing an item sends WM_COMMAND with its id to the control's parent.
constexpr UINT EM_SETCONTEXTMENU = 0x0400 + 0x152;
