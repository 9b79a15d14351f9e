// A range of the log's text as UI Automation's clients walk it. It holds two offsets and reads
// the log afresh on every call: the log only grows, or is replaced and then cut to its length.
#include "platform/logcontrol/LogModel.h"
#include "platform/win32/LogTextProvider.h"

#include <algorithm>
#include <atomic>
#include <cwctype>
#include <string>
#include <vector>

namespace win32_backend {

namespace {

// Recognises this file's ranges among those a client hands back.
constexpr GUID kLogTextRange = {
    0xc8e3b908, 0x0077, 0x4e18, {0x9c, 0xc4, 0x3a, 0x66, 0x19, 0xdf, 0x12, 0x74}};

// Values outside the enumeration also fall through to Document, so an unknown unit covers the
// whole log and does not fail.
detail::TextUnit UnitOf(uia::TextUnit unit) {
    switch (unit) {
    case uia::TextUnit_Character:
        return detail::TextUnit::Character;
    case uia::TextUnit_Word:
        return detail::TextUnit::Word;
    case uia::TextUnit_Line:
    case uia::TextUnit_Paragraph: // lines do not wrap: a paragraph is a line
        return detail::TextUnit::Line;
    case uia::TextUnit_Page:
        return detail::TextUnit::Page;
    case uia::TextUnit_Format: // the whole log has one format
    case uia::TextUnit_Document:
        break;
    }
    return detail::TextUnit::Document;
}

// The object counts its own references and deletes itself at the last Release. Methods that read
// the log ask Live() first and answer kElementNotAvailable once the window is gone. Those that
// only compare or copy offsets, such as Compare and MoveEndpointByRange, need no log and still
// answer then.
class LogTextRange final : public uia::ITextRangeProvider {
public:
    LogTextRange(LogTextLink link, IRawElementProviderSimple* element, detail::TextSpan span)
        : m_link(std::move(link)), m_element(element), m_span(span) {
        // The range keeps its own reference to the element, given back in the destructor, so
        // GetEnclosingElement has a valid pointer for as long as the range lives.
        m_element->AddRef();
    }

    // IUnknown
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
        if (out == nullptr) {
            return E_POINTER;
        }
        // The last id is private to this class and yields the same ITextRangeProvider pointer as
        // the public ones. Of() depends on that when it casts the pointer back, so the two must
        // change together.
        if (iid == IID_IUnknown || iid == uia::kITextRangeProvider || iid == kLogTextRange) {
            *out = static_cast<uia::ITextRangeProvider*>(this);
            AddRef();
            return S_OK;
        }
        *out = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++m_references; }
    ULONG STDMETHODCALLTYPE Release() override {
        // The count is taken from the decrement itself, so just one thread can see zero, and kept
        // in a local because the member is gone after the delete.
        const ULONG left = --m_references;
        if (left == 0) {
            delete this;
        }
        return left;
    }

    // ITextRangeProvider
    HRESULT STDMETHODCALLTYPE Clone(uia::ITextRangeProvider** result) override {
        // Answer cuts m_span to the log's length before this runs, so the copy starts with offsets
        // that fit the text.
        return Answer(result, [&](detail::LogModel&) { return New(m_span); });
    }

    HRESULT STDMETHODCALLTYPE Compare(uia::ITextRangeProvider* range, BOOL* result) override {
        if (result == nullptr) {
            return E_POINTER;
        }
        *result = FALSE;
        const LogTextRange* other = Of(range);
        if (other == nullptr) {
            return E_INVALIDARG;
        }
        *result = other->m_span == m_span ? TRUE : FALSE;
        return S_OK;
    }

    HRESULT STDMETHODCALLTYPE CompareEndpoints(uia::TextPatternRangeEndpoint endpoint,
                                               uia::ITextRangeProvider* target,
                                               uia::TextPatternRangeEndpoint targetEndpoint,
                                               int* result) override {
        if (result == nullptr) {
            return E_POINTER;
        }
        *result = 0;
        const LogTextRange* other = Of(target);
        if (other == nullptr) {
            return E_INVALIDARG;
        }
        // Offsets are pointer-sized and their distance may not fit an int, so it is cut to the int
        // range and keeps its sign. An end at 5 against one at 12 gives -7: negative means that
        // this range's end comes first.
        const INT_PTR difference = End(endpoint) - other->End(targetEndpoint);
        *result = static_cast<int>(std::clamp<INT_PTR>(difference, INT_MIN, INT_MAX));
        return S_OK;
    }

    HRESULT STDMETHODCALLTYPE ExpandToEnclosingUnit(uia::TextUnit unit) override {
        detail::LogModel* model = Live();
        if (model == nullptr) {
            return uia::kElementNotAvailable;
        }
        detail::ExpandToUnit(m_span, Units(*model, unit));
        return S_OK;
    }

    HRESULT STDMETHODCALLTYPE FindAttribute(int attribute, VARIANT value, BOOL,
                                            uia::ITextRangeProvider** result) override {
        // Every character of the log is alike: the whole range has the attribute or none does.
        return Answer(result, [&](detail::LogModel&) -> uia::ITextRangeProvider* {
            // The type is checked before boolVal because a VARIANT's values share storage. A
            // search for text that is not read-only finds nothing, which the client sees as a null
            // range with S_OK.
            const bool readOnly = attribute == uia::kIsReadOnlyAttributeId && value.vt == VT_BOOL &&
                                  value.boolVal == VARIANT_TRUE;
            return readOnly ? New(m_span) : nullptr;
        });
    }

    HRESULT STDMETHODCALLTYPE FindText(BSTR text, BOOL backward, BOOL ignoreCase,
                                       uia::ITextRangeProvider** result) override {
        // Answer would clear the result, but this check comes before it, so the result is cleared
        // here as well. SysStringLen counts the characters stored with the string, so an embedded
        // null does not end the needle.
        if (text == nullptr || SysStringLen(text) == 0) {
            if (result != nullptr) {
                *result = nullptr;
            }
            return E_INVALIDARG;
        }
        return Answer(result, [&](detail::LogModel& model) -> uia::ITextRangeProvider* {
            const std::basic_string_view<TCHAR> needle(reinterpret_cast<const TCHAR*>(text),
                                                       SysStringLen(text));
            // The search stays inside the range. A negative return means that there is no match,
            // since 0 is a valid offset.
            const INT_PTR start = detail::FindInLog(model.Lines(), Clamped(model), needle,
                                                    backward != FALSE, ignoreCase != FALSE);
            if (start < 0) {
                return nullptr;
            }
            // A match is as long as the needle: five characters found at 40 give the range 40 to
            // 45.
            return New({start, start + static_cast<INT_PTR>(needle.size())});
        });
    }

    HRESULT STDMETHODCALLTYPE GetAttributeValue(int attribute, VARIANT* result) override {
        if (result == nullptr) {
            return E_POINTER;
        }
        // Makes the result a valid empty variant before any return, so the caller can clear it
        // whatever happens.
        VariantInit(result);
        if (Live() == nullptr) {
            return uia::kElementNotAvailable;
        }
        // FindAttribute gives the same answer from its own test; a change to one needs the same
        // change in the other.
        if (attribute == uia::kIsReadOnlyAttributeId) {
            result->vt = VT_BOOL;
            result->boolVal = VARIANT_TRUE;
            return S_OK;
        }
        // Any other attribute: the value that says "not supported".
        const uia::Core& core = uia::GetCore();
        // The reference that comes with this value passes to the caller inside the variant, so it
        // is not released here. Where the function is absent or fails, the variant stays empty and
        // the call still succeeds.
        IUnknown* notSupported = nullptr;
        if (core.GetReservedNotSupportedValue != nullptr &&
            SUCCEEDED(core.GetReservedNotSupportedValue(&notSupported))) {
            result->vt = VT_UNKNOWN;
            result->punkVal = notSupported;
        }
        return S_OK;
    }

    HRESULT STDMETHODCALLTYPE GetBoundingRectangles(SAFEARRAY** result) override {
        if (result == nullptr) {
            return E_POINTER;
        }
        *result = nullptr;
        detail::LogModel* model = Live();
        if (model == nullptr) {
            return uia::kElementNotAvailable;
        }
        const detail::TextSpan span = Clamped(*model);
        const detail::LogLines& lines = model->Lines();
        // One rectangle a line, for the lines in view, cut to the client area (the last line
        // may show in part); none for an empty range, as the text pattern's contract says
        // (magnifiers find the caret by the system caret).
        std::vector<double> rectangles;
        // Only lines both in the range and in view are walked, so the cost depends on the view's
        // height and not on the range's length. If the two do not meet, firstLine is greater than
        // lastLine and the loop does not run.
        const int firstLine = std::max(lines.LineOf(span.start), model->FirstVisibleLine());
        const int lastLine = std::min(lines.LineOf(span.end), model->LastVisibleLine());
        POINT origin{0, 0};
        ClientToScreen(Window(), &origin);
        for (int line = firstLine; line <= lastLine && span.start < span.end; ++line) {
            if (line > lines.LineOf(span.start) && lines.LineStart(line) == span.end) {
                break; // the range ends with the line break before this line
            }
            const INT_PTR from = std::max(span.start, lines.LineStart(line));
            const INT_PTR to = std::min(span.end, lines.LineEnd(line));
            // Text scrolled off to the left has a negative x: from -20 to 50 becomes 0 to 50.
            // Taking the larger of from and to keeps the right edge from falling before the left
            // one when the range starts beyond the line's text.
            const int left = std::max(0, model->XOf(from));
            const int right = std::min(model->ViewWidth(), model->XOf(std::max(from, to)));
            const int top = model->YOf(from);
            const int bottom = std::min(model->ViewHeight(), top + model->LineHeight());
            // Equal left and right edges pass, so a line of which only the break is in the range
            // still gets a rectangle, of no width.
            if (right < left || bottom <= top) {
                continue; // out of view sideways, or below the client area
            }
            // Four numbers a rectangle, in the order clients expect: left, top, width and height.
            // Adding the client area's corner turns them into screen coordinates.
            rectangles.insert(rectangles.end(), {double(origin.x + left), double(origin.y + top),
                                                 double(right - left), double(bottom - top)});
        }
        *result = SafeArrayCreateVector(VT_R8, 0, static_cast<ULONG>(rectangles.size()));
        // No rectangles still make an array, of length zero, so null here means that memory ran
        // out.
        if (*result == nullptr) {
            return E_OUTOFMEMORY;
        }
        for (LONG i = 0; i < static_cast<LONG>(rectangles.size()); ++i) {
            SafeArrayPutElement(*result, &i, &rectangles[static_cast<size_t>(i)]);
        }
        return S_OK;
    }

    HRESULT STDMETHODCALLTYPE GetEnclosingElement(IRawElementProviderSimple** result) override {
        if (result == nullptr) {
            return E_POINTER;
        }
        *result = m_element;
        // The caller releases what it receives, so it needs a reference apart from the range's
        // own.
        m_element->AddRef();
        return S_OK;
    }

    HRESULT STDMETHODCALLTYPE GetText(int maxLength, BSTR* result) override {
        if (result == nullptr) {
            return E_POINTER;
        }
        *result = nullptr;
        // -1 means no limit of the client's own; anything lower is an error.
        if (maxLength < -1) {
            return E_INVALIDARG;
        }
        detail::LogModel* model = Live();
        if (model == nullptr) {
            return uia::kElementNotAvailable;
        }
        const detail::TextSpan span = Clamped(*model);
        // All of a long log is not copied at once: -1 gets a bounded piece.
        const INT_PTR most = maxLength >= 0
                                 ? std::min<INT_PTR>(maxLength, detail::kMostAccessibleText)
                                 : detail::kMostAccessibleText;
        // The piece is counted from the range's start: at most 10 characters of 100 to 200 reads
        // 100 to 110. The range itself does not move.
        const CString text =
            model->Lines().Range(span.start, std::min(span.end, span.start + most));
        *result = SysAllocStringLen(reinterpret_cast<const wchar_t*>(text.GetString()),
                                    static_cast<UINT>(text.GetLength()));
        // Even an empty text gets an allocated string, so null can only mean a failed allocation.
        return *result != nullptr ? S_OK : E_OUTOFMEMORY;
    }

    HRESULT STDMETHODCALLTYPE Move(uia::TextUnit unit, int count, int* result) override {
        // MoveByUnits changes m_span in place, and what it returns becomes the client's count.
        // With the window gone the count is 0 and the range stays as it was.
        return Answer(result, [&](detail::LogModel& model) {
            return detail::MoveByUnits(m_span, Units(model, unit), count);
        });
    }

    HRESULT STDMETHODCALLTYPE MoveEndpointByUnit(uia::TextPatternRangeEndpoint endpoint,
                                                 uia::TextUnit unit, int count,
                                                 int* result) override {
        return Answer(result, [&](detail::LogModel& model) {
            return detail::MoveEndByUnits(m_span, endpoint == uia::TextPatternRangeEndpoint_End,
                                          Units(model, unit), count);
        });
    }

    HRESULT STDMETHODCALLTYPE
    MoveEndpointByRange(uia::TextPatternRangeEndpoint endpoint, uia::ITextRangeProvider* target,
                        uia::TextPatternRangeEndpoint targetEndpoint) override {
        const LogTextRange* other = Of(target);
        if (other == nullptr) {
            return E_INVALIDARG;
        }
        // Read before m_span changes, because the target may be this very range.
        const INT_PTR at = other->End(targetEndpoint);
        // The other end follows when passed.
        if (endpoint == uia::TextPatternRangeEndpoint_Start) {
            // Keeps start at or before end: moving the start of 10 to 20 to 25 gives 25 to 25.
            m_span = {at, std::max(at, m_span.end)};
        } else {
            // The mirror case: moving the end of 10 to 20 to 5 gives 5 to 5.
            m_span = {std::min(at, m_span.start), at};
        }
        return S_OK;
    }

    HRESULT STDMETHODCALLTYPE Select() override {
        detail::LogModel* model = Live();
        if (model == nullptr) {
            return uia::kElementNotAvailable;
        }
        const detail::TextSpan span = Clamped(*model);
        model->SetSelection(span.start, span.end);
        return S_OK;
    }

    // One selection only.
    HRESULT STDMETHODCALLTYPE AddToSelection() override { return uia::kInvalidOperation; }
    HRESULT STDMETHODCALLTYPE RemoveFromSelection() override { return uia::kInvalidOperation; }

    HRESULT STDMETHODCALLTYPE ScrollIntoView(BOOL alignToTop) override {
        detail::LogModel* model = Live();
        if (model == nullptr) {
            return uia::kElementNotAvailable;
        }
        const detail::TextSpan span = Clamped(*model);
        const detail::LogLines& lines = model->Lines();
        const int first = alignToTop ? lines.LineOf(span.start)
                                     : lines.LineOf(span.end) - model->VisibleLines() + 1;
        model->ScrollTo(first, model->Offset());
        return S_OK;
    }

    HRESULT STDMETHODCALLTYPE GetChildren(SAFEARRAY** result) override {
        if (result == nullptr) {
            return E_POINTER;
        }
        // The log embeds nothing.
        *result = SafeArrayCreateVector(VT_UNKNOWN, 0, 0);
        return *result != nullptr ? S_OK : E_OUTOFMEMORY;
    }

private:
    // Private, so that outside code cannot delete a range or put one on the stack; its life ends
    // in Release.
    ~LogTextRange() { m_element->Release(); }

    // Tells this class's ranges from other implementations by the private id; null or a foreign
    // object gives null. The reference from QueryInterface is dropped at once, so the result is
    // borrowed and lives only as long as the caller's pointer. The void pointer must go back
    // through ITextRangeProvider, the type it was stored as, before the cast down.
    static LogTextRange* Of(uia::ITextRangeProvider* range) {
        void* self = nullptr;
        if (range == nullptr || FAILED(range->QueryInterface(kLogTextRange, &self))) {
            return nullptr;
        }
        range->Release();
        return static_cast<LogTextRange*>(static_cast<uia::ITextRangeProvider*>(self));
    }

    // The link is shared with the window, which sets the pointer in it to null when it is
    // destroyed. Ask again on each call and do not keep the result.
    detail::LogModel* Live() const { return *m_link != nullptr ? &(*m_link)->Model() : nullptr; }
    // Does not check the link: call it only after Live() has given a model.
    HWND Window() const { return (*m_link)->Window(); }

    INT_PTR End(uia::TextPatternRangeEndpoint endpoint) const {
        return endpoint == uia::TextPatternRangeEndpoint_Start ? m_span.start : m_span.end;
    }

    // Writes the cut offsets back, so a range shortened once does not grow again with the log.
    // Start goes first, and end is then held between it and the length, which keeps them in order:
    // 50 to 80 becomes 50 to 60 in a log of 60 characters, and 30 to 30 in one of 30.
    detail::TextSpan Clamped(const detail::LogModel& model) {
        const INT_PTR length = model.Lines().Length();
        m_span.start = std::clamp<INT_PTR>(m_span.start, 0, length);
        m_span.end = std::clamp<INT_PTR>(m_span.end, m_span.start, length);
        return m_span;
    }

    // The number of visible lines is read at each call, so the size of a page follows the window's
    // height.
    static detail::LogTextUnits Units(const detail::LogModel& model, uia::TextUnit unit) {
        return {model.Lines(), UnitOf(unit), model.VisibleLines()};
    }

    // The new range comes with one reference, which passes to the client without another AddRef.
    uia::ITextRangeProvider* New(detail::TextSpan span) const {
        return CreateLogTextRange(m_link, m_element, span);
    }

    // What make gives from the live log (the range cut to its length) into result; a null
    // range with S_OK says that it found none.
    template <class T, class Make> HRESULT Answer(T* result, Make make) {
        if (result == nullptr) {
            return E_POINTER;
        }
        *result = T{};
        // By now the result holds null or 0, so a client that ignores the error code does not read
        // a stray value.
        detail::LogModel* model = Live();
        if (model == nullptr) {
            return uia::kElementNotAvailable;
        }
        // Must come before make: Clone, FindAttribute and the moves use m_span directly and count
        // on offsets that fit the text.
        Clamped(*model);
        *result = make(*model);
        return S_OK;
    }

    // Starts at one, the reference of whoever created the range.
    std::atomic<ULONG> m_references{1};
    LogTextLink m_link;
    IRawElementProviderSimple* m_element;
    // May reach past the text after the log was replaced by a shorter one; go through Clamped
    // before reading text with it.
    detail::TextSpan m_span;
};

} // namespace

// The caller owns the one reference of the result. The span is stored as given and is cut to the
// text only when a method reads the log.
uia::ITextRangeProvider* CreateLogTextRange(const LogTextLink& link,
                                            IRawElementProviderSimple* element,
                                            detail::TextSpan span) {
    return new LogTextRange(link, element, span);
}

// Takes over the caller's reference to each range, whether or not the array could be made, so the
// caller must not release them afterwards. The ranges must not be null; a null return means that
// memory ran out.
SAFEARRAY* RangeArray(std::initializer_list<uia::ITextRangeProvider*> ranges) {
    SAFEARRAY* array = SafeArrayCreateVector(VT_UNKNOWN, 0, static_cast<ULONG>(ranges.size()));
    LONG i = 0;
    for (uia::ITextRangeProvider* range : ranges) {
        // Checked inside the loop rather than before it, so that the ranges are released even
        // without an array and do not leak.
        if (array != nullptr) {
            // The array takes a reference of its own.
            SafeArrayPutElement(array, &i, static_cast<IUnknown*>(range));
        }
        ++i;
        range->Release();
    }
    return array;
}

} // namespace win32_backend
