// The log's UI Automation element: a read-only edit, named as the dialog names it, whose text
// pattern reads the shared log control: its text by units, the view, the selection, the caret.
#pragma once

#include "platform/logcontrol/LogTextUnits.h"
#include "platform/win32/UiaText.h"

#include <memory>

namespace detail {
class LogModel;
}

namespace win32_backend {

// The log window as its provider sees it. A screen reader may hold the provider after the
// window is gone, so the provider reaches the window through a link the window cuts as it goes.
class LogTextHost {
public:
    virtual HWND Window() const = 0;
    virtual detail::LogModel& Model() = 0;

protected:
    ~LogTextHost() = default;
};
using LogTextLink = std::shared_ptr<LogTextHost*>;

// A new element (one reference) for the log window behind the link.
IRawElementProviderSimple* CreateLogTextProvider(const LogTextLink& link);

// A new range (one reference) of that log's text; element is what encloses it.
uia::ITextRangeProvider* CreateLogTextRange(const LogTextLink& link,
                                            IRawElementProviderSimple* element,
                                            detail::TextSpan span);

// A SAFEARRAY of ranges, as the text pattern hands them out; takes their references.
SAFEARRAY* RangeArray(std::initializer_list<uia::ITextRangeProvider*> ranges);

} // namespace win32_backend
