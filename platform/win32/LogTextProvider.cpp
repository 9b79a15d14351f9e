// The log's UI Automation element and its text pattern. The system asks it on the window's own
// thread (it does not ask for COM threading), where the log lives.
#include "platform/win32/LogTextProvider.h"

#include "platform/logcontrol/LogModel.h"
#include "platform/win32/AccessibleOverride.h"

#include <atomic>

namespace win32_backend {

namespace {

// One COM object behind two interfaces with a single reference count. It keeps no log state of its
// own: each answer about the log is read through m_link at the time of the call, and once the
// window has cut the link the pointer inside is null, so the methods test it before they touch the
// window or the model.
class LogElement final : public IRawElementProviderSimple, public uia::ITextProvider2 {
public:
    explicit LogElement(LogTextLink link) : m_link(std::move(link)) {}

    // IUnknown, shared by both interfaces
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
        if (out == nullptr) {
            return E_POINTER;
        }
        // Both bases bring their own IUnknown, and COM tells objects apart by that pointer, so a
        // request for IUnknown must get the same base each time.
        if (iid == IID_IUnknown || iid == __uuidof(IRawElementProviderSimple)) {
            *out = static_cast<IRawElementProviderSimple*>(this);
        } else if (iid == uia::kITextProvider || iid == uia::kITextProvider2) {
            *out = static_cast<uia::ITextProvider2*>(this);
        } else {
            *out = nullptr;
            return E_NOINTERFACE;
        }
        // This reference belongs to the caller; the failing branch above leaves before it is
        // taken.
        AddRef();
        return S_OK;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++m_references; }
    ULONG STDMETHODCALLTYPE Release() override {
        // The count is kept in a local because m_references is gone after the delete.
        const ULONG left = --m_references;
        if (left == 0) {
            delete this;
        }
        return left;
    }

    // IRawElementProviderSimple
    HRESULT STDMETHODCALLTYPE get_ProviderOptions(ProviderOptions* result) override {
        if (result == nullptr) {
            return E_POINTER;
        }
        *result = ProviderOptions_ServerSideProvider;
        return S_OK;
    }

    HRESULT STDMETHODCALLTYPE GetPatternProvider(PATTERNID pattern, IUnknown** result) override {
        if (result == nullptr) {
            return E_POINTER;
        }
        *result = nullptr;
        // A pattern that isn't offered is no error in UI Automation: the answer is S_OK with null.
        if (pattern == uia::kTextPatternId || pattern == uia::kTextPattern2Id) {
            *result = static_cast<uia::ITextProvider2*>(this);
            AddRef();
        }
        return S_OK;
    }

    HRESULT STDMETHODCALLTYPE GetPropertyValue(PROPERTYID property, VARIANT* result) override {
        if (result == nullptr) {
            return E_POINTER;
        }
        VariantInit(result);
        // The variant is already empty here, so a caller may clear it even when the window is
        // gone.
        if (*m_link == nullptr) {
            return uia::kElementNotAvailable;
        }
        // A read-only document named as the dialog names it (Edit is for single-line edits: the
        // system's own provider reports a multi-line edit as a document); the rest comes from
        // the window.
        switch (property) {
        case uia::kControlTypePropertyId:
            result->vt = VT_I4;
            result->lVal = uia::kDocumentControlTypeId;
            break;
        case uia::kNamePropertyId:
            result->vt = VT_BSTR;
            // The string passes to the caller, who frees it with the variant.
            result->bstrVal = SysAllocString(ScreenReaderName((*m_link)->Window()).c_str());
            break;
        case uia::kIsKeyboardFocusablePropertyId:
        case uia::kIsPasswordPropertyId:
            result->vt = VT_BOOL;
            result->boolVal =
                property == uia::kIsKeyboardFocusablePropertyId ? VARIANT_TRUE : VARIANT_FALSE;
            break;
        // An empty variant with S_OK tells UI Automation that this provider has no value of its
        // own.
        default:
            break;
        }
        return S_OK;
    }

    HRESULT STDMETHODCALLTYPE
    get_HostRawElementProvider(IRawElementProviderSimple** result) override {
        if (result == nullptr) {
            return E_POINTER;
        }
        *result = nullptr;
        const uia::Core& core = uia::GetCore();
        // With the window gone or the function missing from this system, the answer is S_OK and
        // null, not an error.
        if (*m_link == nullptr || core.HostProviderFromHwnd == nullptr) {
            return S_OK;
        }
        return core.HostProviderFromHwnd((*m_link)->Window(), result);
    }

    // ITextProvider
    HRESULT STDMETHODCALLTYPE GetSelection(SAFEARRAY** result) override {
        // The selection, or where the caret stands when nothing is selected.
        return Ranges(result, [&](detail::LogModel& model) {
            return RangeArray({Range({model.SelectionStart(), model.SelectionEnd()})});
        });
    }

    HRESULT STDMETHODCALLTYPE GetVisibleRanges(SAFEARRAY** result) override {
        return Ranges(result, [&](detail::LogModel& model) {
            const detail::LogLines& lines = model.Lines();
            const int last = model.LastVisibleLine();
            const INT_PTR end =
                last + 1 < lines.LineCount() ? lines.LineStart(last + 1) : lines.Length();
            return RangeArray({Range({lines.LineStart(model.FirstVisibleLine()), end})});
        });
    }

    HRESULT STDMETHODCALLTYPE RangeFromChild(IRawElementProviderSimple*,
                                             uia::ITextRangeProvider** result) override {
        if (result != nullptr) {
            *result = nullptr;
        }
        return E_INVALIDARG; // the log has no children
    }

    HRESULT STDMETHODCALLTYPE RangeFromPoint(uia::UiaPoint point,
                                             uia::ITextRangeProvider** result) override {
        return Answer(result, [&](detail::LogModel& model) {
            POINT at{static_cast<LONG>(point.x), static_cast<LONG>(point.y)};
            // UI Automation passes screen coordinates, while the model measures from the window's
            // client area.
            ScreenToClient((*m_link)->Window(), &at);
            const INT_PTR offset = model.OffsetAt(at.x, at.y);
            // Equal ends make an empty range, a position between characters.
            return Range({offset, offset});
        });
    }

    HRESULT STDMETHODCALLTYPE get_DocumentRange(uia::ITextRangeProvider** result) override {
        return Answer(result, [&](detail::LogModel& model) {
            return Range({0, model.Lines().Length()});
        });
    }

    HRESULT STDMETHODCALLTYPE
    get_SupportedTextSelection(uia::SupportedTextSelection* result) override {
        if (result == nullptr) {
            return E_POINTER;
        }
        *result = uia::SupportedTextSelection_Single;
        return S_OK;
    }

    // ITextProvider2
    HRESULT STDMETHODCALLTYPE RangeFromAnnotation(IRawElementProviderSimple*,
                                                  uia::ITextRangeProvider** result) override {
        if (result != nullptr) {
            *result = nullptr;
        }
        return E_INVALIDARG; // the log has no annotations
    }

    HRESULT STDMETHODCALLTYPE GetCaretRange(BOOL* isActive,
                                            uia::ITextRangeProvider** result) override {
        if (result != nullptr) {
            *result = nullptr;
        }
        if (isActive == nullptr) {
            return E_POINTER;
        }
        *isActive = FALSE;
        // isActive was set to FALSE beforehand, so it holds a value even if the link is cut and
        // the lambda never runs. GetFocus sees only the calling thread's focus, so this relies on
        // being called on the window's thread.
        return Answer(result, [&](detail::LogModel& model) {
            *isActive = GetFocus() == (*m_link)->Window() ? TRUE : FALSE;
            return Range({model.Caret(), model.Caret()});
        });
    }

private:
    // Private, so that the object can end only through Release.
    ~LogElement() = default;

    uia::ITextRangeProvider* Range(detail::TextSpan span) {
        return CreateLogTextRange(m_link, static_cast<IRawElementProviderSimple*>(this), span);
    }

    // What make gives from the live log into result.
    template <class T, class Make> HRESULT Answer(T** result, Make make) {
        // The link is tested before make runs, so the lambdas above may use *m_link unchecked.
        // result is null on every failure past the first test.
        if (result == nullptr) {
            return E_POINTER;
        }
        *result = nullptr;
        if (*m_link == nullptr) {
            return uia::kElementNotAvailable;
        }
        *result = make((*m_link)->Model());
        return S_OK;
    }

    // The same for an array of ranges, which only a lack of memory leaves null.
    template <class Make> HRESULT Ranges(SAFEARRAY** result, Make make) {
        const HRESULT answered = Answer(result, make);
        // SUCCEEDED must come first: when result itself is null, Answer has returned E_POINTER and
        // *result must not be read.
        return SUCCEEDED(answered) && *result == nullptr ? E_OUTOFMEMORY : answered;
    }

    // Starts at one, the creator's reference.
    std::atomic<ULONG> m_references{1};
    // Sharing ownership keeps the pointer's slot alive after the window, so it can still be read
    // as null.
    LogTextLink m_link;
};

} // namespace

// The caller owns the one reference and must release it. The link must hold a slot, since the
// element dereferences it without a test; only the pointer inside may be null.
IRawElementProviderSimple* CreateLogTextProvider(const LogTextLink& link) {
    return new LogElement(link);
}

} // namespace win32_backend
