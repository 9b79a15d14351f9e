#include "codec/EscapeCodec.h"

#include "platform/CodePage.h"

#include <string>

namespace {

BYTE g_convertBuffer[CONVERT_BUFFER_SIZE];

// The control character a backslash escape stands for, or 0 when the pair is no escape.
TCHAR Unescaped(TCHAR after) {
    switch (after) {
    case 'n':
    case 'N':
        return '\n';
    case 'r':
    case 'R':
        return '\r';
    case 't':
    case 'T':
        return '\t';
    case '\\':
        return '\\';
    default:
        return 0;
    }
}

} // namespace

const BYTE* UnescapeForSend(const CString& text, int* length) {
    *length = 0;
    std::basic_string<TCHAR> working;
    const int n = text.GetLength();
    working.reserve(static_cast<size_t>(n));
    for (int i = 0; i < n;) {
        const TCHAR c = text[i];
        const TCHAR escaped = (c == '\\' && i < n - 1) ? Unescaped(text[i + 1]) : 0;
        if (escaped != 0) {
            working.push_back(escaped);
            i += 2;
        } else {
            working.push_back(c);
            i += 1;
        }
    }
    const int written = WideCharToMultiByte(CP_ACP, WC_COMPOSITECHECK, working.c_str(), -1,
                                            reinterpret_cast<LPSTR>(g_convertBuffer),
                                            CONVERT_BUFFER_SIZE, nullptr, nullptr);
    if (written <= 0) {
        // Too long for one line, or not convertible: no partial payload is ever handed out.
        g_convertBuffer[0] = 0;
        return nullptr;
    }
    *length = written - 1;
    return g_convertBuffer;
}

void AppendDisplayText(const BYTE* data, std::size_t length, std::basic_string<TCHAR>& out) {
    for (std::size_t i = 0; i < length; ++i) {
        const BYTE b = data[i];
        switch (b) {
        case 0x00:
            break;
        case '\t':
            out += _T("\\t");
            break;
        case '\n':
            out += _T("\\n");
            break;
        case '\r':
            out += _T("\\r");
            break;
        case '\\':
            out += _T("\\\\");
            break;
        default:
            out.push_back(static_cast<TCHAR>(b));
            break;
        }
    }
}

std::size_t DisplayLength(const BYTE* data, std::size_t length) {
    std::size_t chars = length;
    for (std::size_t i = 0; i < length; ++i) {
        const BYTE b = data[i];
        chars += (b == '\t' || b == '\n' || b == '\r' || b == '\\') ? 1 : 0;
        chars -= b == 0 ? 1 : 0;
    }
    return chars;
}

const CString& EscapeForDisplay(const BYTE* data, int length) {
    static CString display;
    display.Empty();
    if (length <= 0) {
        return display;
    }
    std::basic_string<TCHAR> text;
    text.reserve(static_cast<size_t>(length) * 2);
    AppendDisplayText(data, static_cast<std::size_t>(length), text);
    display.Append(text.data(), static_cast<int>(text.size()));
    return display;
}
