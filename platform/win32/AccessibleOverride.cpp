/*
 * Answers WM_GETOBJECT with the system's accessible object inside a wrapper that replaces name,
 * value and role and adds state bits where AccessibleAnswers says so, and forwards other requests.
 * AnswerGetObject builds the wrapper. A control that needs only a name gets a subclass procedure,
 * which looks the name up in a shared map at each request and drops it when the window ends. A
 * control that answers the message itself is only entered in the map, so its name has to be
 * removed through ForgetScreenReaderName. The map has no lock.
 */
#include "platform/win32/AccessibleOverride.h"

#include <commctrl.h>
#include <oleacc.h>

#include <unordered_map>

namespace win32_backend {
namespace {

// Answers are replaced for the window itself only; its child elements keep the system's.
bool IsSelf(const VARIANT& child) {
    return child.vt == VT_I4 && child.lVal == CHILDID_SELF;
}

// The system's object for a window's client area, answering in its place where we know better.
// (Interfaces by __uuidof: in a static build the import library's IID_IAccessible is no data.)
class Overridden final : public IAccessible {
public:
    // Takes over the caller's reference to the inner object without adding one; the last Release
    // gives it back.
    Overridden(IAccessible* inner, AccessibleAnswers answers)
        : m_inner(inner), m_answers(std::move(answers)) {}
    // A copy would release the same inner object a second time.
    Overridden(const Overridden&) = delete;
    Overridden& operator=(const Overridden&) = delete;

    // One pointer serves all three interfaces, as IAccessible derives from IDispatch and that from
    // IUnknown. Others are refused even if the inner object has them, because its pointer would
    // lead a client past the wrapper.
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
        if (out == nullptr) {
            return E_POINTER;
        }
        if (iid == __uuidof(IUnknown) || iid == __uuidof(IDispatch) ||
            iid == __uuidof(IAccessible)) {
            *out = static_cast<IAccessible*>(this);
            AddRef();
            return S_OK;
        }
        *out = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return InterlockedIncrement(&m_references); }
    ULONG STDMETHODCALLTYPE Release() override {
        // The decision rests on the returned count: reading the field again could race with a
        // Release on another thread. After the delete only this local may be used.
        const LONG left = InterlockedDecrement(&m_references);
        if (left == 0) {
            m_inner->Release();
            delete this;
        }
        return static_cast<ULONG>(left);
    }

    HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* count) override {
        return m_inner->GetTypeInfoCount(count);
    }
    HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT index, LCID locale, ITypeInfo** info) override {
        return m_inner->GetTypeInfo(index, locale, info);
    }
    HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID iid, LPOLESTR* names, UINT count, LCID locale,
                                            DISPID* ids) override {
        return m_inner->GetIDsOfNames(iid, names, count, locale, ids);
    }
    HRESULT STDMETHODCALLTYPE Invoke(DISPID id, REFIID iid, LCID locale, WORD flags,
                                     DISPPARAMS* params, VARIANT* result, EXCEPINFO* exception,
                                     UINT* argument) override {
        return m_inner->Invoke(id, iid, locale, flags, params, result, exception, argument);
    }

    HRESULT STDMETHODCALLTYPE get_accParent(IDispatch** parent) override {
        // Each IAccessible method starts with this check, so that neither the inner object nor the
        // value callback is asked on behalf of a window that is gone. Without a connected callback
        // the window is taken to be there.
        if (Gone()) {
            return CO_E_OBJNOTCONNECTED;
        }
        return m_inner->get_accParent(parent);
    }
    HRESULT STDMETHODCALLTYPE get_accChildCount(long* count) override {
        if (Gone()) {
            return CO_E_OBJNOTCONNECTED;
        }
        return m_inner->get_accChildCount(count);
    }
    HRESULT STDMETHODCALLTYPE get_accChild(VARIANT child, IDispatch** out) override {
        if (Gone()) {
            return CO_E_OBJNOTCONNECTED;
        }
        return m_inner->get_accChild(child, out);
    }
    HRESULT STDMETHODCALLTYPE get_accName(VARIANT child, BSTR* name) override {
        if (Gone()) {
            return CO_E_OBJNOTCONNECTED;
        }
        // An empty name means no answer of our own, and the system's name is used.
        if (IsSelf(child) && !m_answers.name.empty() && name != nullptr) {
            *name = SysAllocString(m_answers.name.c_str());
            return *name != nullptr ? S_OK : E_OUTOFMEMORY;
        }
        return m_inner->get_accName(child, name);
    }
    HRESULT STDMETHODCALLTYPE get_accValue(VARIANT child, BSTR* value) override {
        if (Gone()) {
            return CO_E_OBJNOTCONNECTED;
        }
        if (IsSelf(child) && m_answers.value && value != nullptr) {
            // Asked for at each request, so a client reads the current text. The length is passed
            // on, which keeps embedded nulls, and an empty text still gives a valid string rather
            // than the null that means out of memory.
            const std::wstring text = m_answers.value();
            *value = SysAllocStringLen(text.data(), static_cast<UINT>(text.size()));
            return *value != nullptr ? S_OK : E_OUTOFMEMORY;
        }
        return m_inner->get_accValue(child, value);
    }
    HRESULT STDMETHODCALLTYPE get_accDescription(VARIANT child, BSTR* text) override {
        if (Gone()) {
            return CO_E_OBJNOTCONNECTED;
        }
        return m_inner->get_accDescription(child, text);
    }
    HRESULT STDMETHODCALLTYPE get_accRole(VARIANT child, VARIANT* role) override {
        if (Gone()) {
            return CO_E_OBJNOTCONNECTED;
        }
        // Role 0 means that the system's role stands.
        if (IsSelf(child) && m_answers.role != 0 && role != nullptr) {
            role->vt = VT_I4;
            role->lVal = m_answers.role;
            return S_OK;
        }
        return m_inner->get_accRole(child, role);
    }
    HRESULT STDMETHODCALLTYPE get_accState(VARIANT child, VARIANT* state) override {
        if (Gone()) {
            return CO_E_OBJNOTCONNECTED;
        }
        // The system's state comes first and bits are only added to it, so that focus and the like
        // are kept: focused (0x4) with read-only (0x40) added gives 0x44. A failed call or a
        // result of another type is passed on unchanged.
        const HRESULT result = m_inner->get_accState(child, state);
        if (SUCCEEDED(result) && IsSelf(child) && state != nullptr && state->vt == VT_I4) {
            state->lVal |= static_cast<LONG>(m_answers.addedState);
        }
        return result;
    }
    HRESULT STDMETHODCALLTYPE get_accHelp(VARIANT child, BSTR* help) override {
        if (Gone()) {
            return CO_E_OBJNOTCONNECTED;
        }
        return m_inner->get_accHelp(child, help);
    }
    HRESULT STDMETHODCALLTYPE get_accHelpTopic(BSTR* file, VARIANT child, long* topic) override {
        if (Gone()) {
            return CO_E_OBJNOTCONNECTED;
        }
        return m_inner->get_accHelpTopic(file, child, topic);
    }
    HRESULT STDMETHODCALLTYPE get_accKeyboardShortcut(VARIANT child, BSTR* keys) override {
        if (Gone()) {
            return CO_E_OBJNOTCONNECTED;
        }
        return m_inner->get_accKeyboardShortcut(child, keys);
    }
    HRESULT STDMETHODCALLTYPE get_accFocus(VARIANT* child) override {
        if (Gone()) {
            return CO_E_OBJNOTCONNECTED;
        }
        return m_inner->get_accFocus(child);
    }
    HRESULT STDMETHODCALLTYPE get_accSelection(VARIANT* children) override {
        if (Gone()) {
            return CO_E_OBJNOTCONNECTED;
        }
        return m_inner->get_accSelection(children);
    }
    HRESULT STDMETHODCALLTYPE get_accDefaultAction(VARIANT child, BSTR* action) override {
        if (Gone()) {
            return CO_E_OBJNOTCONNECTED;
        }
        return m_inner->get_accDefaultAction(child, action);
    }
    HRESULT STDMETHODCALLTYPE accSelect(long flags, VARIANT child) override {
        if (Gone()) {
            return CO_E_OBJNOTCONNECTED;
        }
        return m_inner->accSelect(flags, child);
    }
    HRESULT STDMETHODCALLTYPE accLocation(long* left, long* top, long* width, long* height,
                                          VARIANT child) override {
        if (Gone()) {
            return CO_E_OBJNOTCONNECTED;
        }
        return m_inner->accLocation(left, top, width, height, child);
    }
    HRESULT STDMETHODCALLTYPE accNavigate(long direction, VARIANT start, VARIANT* end) override {
        if (Gone()) {
            return CO_E_OBJNOTCONNECTED;
        }
        return m_inner->accNavigate(direction, start, end);
    }
    HRESULT STDMETHODCALLTYPE accHitTest(long left, long top, VARIANT* child) override {
        if (Gone()) {
            return CO_E_OBJNOTCONNECTED;
        }
        return m_inner->accHitTest(left, top, child);
    }
    HRESULT STDMETHODCALLTYPE accDoDefaultAction(VARIANT child) override {
        if (Gone()) {
            return CO_E_OBJNOTCONNECTED;
        }
        return m_inner->accDoDefaultAction(child);
    }
    HRESULT STDMETHODCALLTYPE put_accName(VARIANT, BSTR) override {
        return Gone() ? CO_E_OBJNOTCONNECTED : E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE put_accValue(VARIANT, BSTR) override {
        return Gone() ? CO_E_OBJNOTCONNECTED : E_NOTIMPL;
    }

private:
    // Private, so that the object can end only through Release and cannot be made on the stack.
    ~Overridden() = default;

    // A client may keep the object after the window is gone.
    bool Gone() const { return m_answers.connected && !m_answers.connected(); }

    // The first reference is the creator's, which AnswerGetObject gives back.
    LONG m_references = 1;
    IAccessible* m_inner;
    AccessibleAnswers m_answers;
};

// Window handles can be used again by the system, so a name left behind could end up on a later
// window.
std::unordered_map<HWND, std::wstring>& Names() {
    static std::unordered_map<HWND, std::wstring> names;
    return names;
}

// Identifies the subclass together with the procedure; removal has to pass the same pair.
constexpr UINT_PTR kSubclassId = 0x504B4E;

LRESULT CALLBACK NamedControlProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR,
                                  DWORD_PTR) {
    if (message == WM_GETOBJECT) {
        AccessibleAnswers answers;
        // Looked up now rather than kept with the subclass, so a changed name shows at the next
        // request. Objects already handed out keep their copy of the old one.
        answers.name = ScreenReaderName(window);
        // 0 means that another object was asked for or that ours could not be made; the request
        // then goes on to the control's own handling.
        if (const LRESULT result = AnswerGetObject(window, wParam, lParam, answers)) {
            return result;
        }
    } else if (message == WM_NCDESTROY) {
        // The last message a window gets, so name and subclass must go now. The message is still
        // passed on below, for the control's own cleanup.
        Names().erase(window);
        RemoveWindowSubclass(window, NamedControlProc, kSubclassId);
    }
    return DefSubclassProc(window, message, wParam, lParam);
}

} // namespace

LRESULT AnswerGetObject(HWND window, WPARAM wParam, LPARAM lParam,
                        const AccessibleAnswers& answers) {
    // OBJID_CLIENT is -4. A 64-bit lParam may hold it as 0xFFFFFFFC without the sign extended, so
    // only the low 32 bits are compared.
    if (static_cast<LONG>(lParam) != OBJID_CLIENT) {
        return 0;
    }
    IAccessible* inner = nullptr;
    if (FAILED(CreateStdAccessibleObject(window, OBJID_CLIENT, __uuidof(IAccessible),
                                         reinterpret_cast<void**>(&inner)))) {
        return 0;
    }
    // The wrapper owns inner from here on, so it is not released separately.
    auto* overridden = new Overridden(inner, answers);
    const LRESULT result = LresultFromObject(__uuidof(IAccessible), wParam, overridden);
    // LresultFromObject holds its own reference for the client, so the creator's is given back
    // whether it succeeded or not. After a failure this deletes the wrapper and releases the inner
    // object.
    overridden->Release();
    // An error comes back as a negative number; as 0 it tells the caller to handle the message in
    // the usual way.
    return result > 0 ? result : 0;
}

// A second call for the same control replaces the name and does not stack a second subclass, since
// procedure and id are the same. Unless the control answers itself, call it on the control's own
// thread, as SetWindowSubclass does not work across threads.
void NameForScreenReaders(HWND control, const CString& name, bool answersItself) {
    Names()[control] = std::wstring(static_cast<const wchar_t*>(name), name.GetLength());
    if (!answersItself) {
        SetWindowSubclass(control, NamedControlProc, kSubclassId, 0);
    }
}

void ForgetScreenReaderName(HWND control) {
    Names().erase(control);
}

// A control without a name gives an empty string, which get_accName takes as no answer of our own.
std::wstring ScreenReaderName(HWND control) {
    const auto found = Names().find(control);
    return found != Names().end() ? found->second : std::wstring();
}

} // namespace win32_backend
