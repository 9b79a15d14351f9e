#include "codec/EscapeCodec.h"

#include "platform/CodePage.h"

#include <cstdint>
#include <cstring>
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

namespace {

constexpr std::uint64_t kEveryByte = 0x0101010101010101ull;
constexpr std::uint64_t kLowBits = 0x7F7F7F7F7F7F7F7Full;

// A 1 in each byte of a word that is zero, and 0 in the others: exact, no carry between bytes.
std::uint64_t ZeroBytes(std::uint64_t word) {
    return ~(((word & kLowBits) + kLowBits) | word | kLowBits) >> 7;
}

// The sum of a word's bytes, each at most 31.
std::size_t SumOfBytes(std::uint64_t word) {
    return static_cast<std::size_t>((word * kEveryByte) >> 56);
}

} // namespace

std::size_t DisplayLength(const BYTE* data, std::size_t length) {
    std::size_t chars = length;
    // Eight bytes at a time: an escape adds a character, a zero byte takes one away.
    std::size_t i = 0;
    for (; i + 8 <= length; i += 8) {
        std::uint64_t word;
        std::memcpy(&word, data + i, sizeof word);
        // Most words hold no byte below a space and no backslash: a quick look that may err
        // only toward counting exactly.
        const std::uint64_t backslashes = word ^ ('\\' * kEveryByte);
        const std::uint64_t belowSpace = (word - 0x20 * kEveryByte) & ~word;
        const std::uint64_t backslash = (backslashes - kEveryByte) & ~backslashes;
        if (((belowSpace | backslash) & (0x80 * kEveryByte)) == 0) {
            continue;
        }
        const std::uint64_t escapes =
            ZeroBytes(word ^ ('\t' * kEveryByte)) + ZeroBytes(word ^ ('\n' * kEveryByte)) +
            ZeroBytes(word ^ ('\r' * kEveryByte)) + ZeroBytes(word ^ ('\\' * kEveryByte));
        chars += SumOfBytes(escapes);
        chars -= SumOfBytes(ZeroBytes(word));
    }
    for (; i < length; ++i) {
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
