#include "platform/ConsoleText.h"

#include <windows.h>

#include <io.h>

#include <optional>
#include <string>

namespace {

// The text of bytes in a code page; nothing where a byte sequence is not a character of it.
std::optional<std::wstring> Widen(UINT codePage, const std::string& bytes) {
    if (bytes.empty()) {
        return std::wstring();
    }
    const int length = static_cast<int>(bytes.size());
    const int n =
        MultiByteToWideChar(codePage, MB_ERR_INVALID_CHARS, bytes.data(), length, nullptr, 0);
    if (n <= 0) {
        return std::nullopt;
    }
    std::wstring out(static_cast<size_t>(n), L'\0');
    MultiByteToWideChar(codePage, MB_ERR_INVALID_CHARS, bytes.data(), length, out.data(), n);
    return out;
}

// The console behind a C stream, or null when the stream goes to a file or a pipe.
HANDLE ConsoleOf(std::FILE* stream) {
    const HANDLE handle = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(stream)));
    DWORD mode = 0;
    return handle != INVALID_HANDLE_VALUE && GetConsoleMode(handle, &mode) ? handle : nullptr;
}

UINT InputCodePage(ConsoleSource source) {
    // A console hands its programs text in its own input code page (the OEM one unless changed);
    // the command line and redirected input come in the ANSI one.
    return source == ConsoleSource::StandardInput && ConsoleOf(stdin) != nullptr ? GetConsoleCP()
                                                                                 : GetACP();
}

} // namespace

std::optional<CString> ConsoleToText(const std::string& bytes, ConsoleSource source) {
    const std::optional<std::wstring> text = Widen(InputCodePage(source), bytes);
    if (!text) {
        return std::nullopt;
    }
    return CString(text->c_str(), static_cast<INT_PTR>(text->size()));
}

std::string ConsoleCharsetName(ConsoleSource source) {
    return "code page " + std::to_string(InputCodePage(source));
}

void WriteConsoleText(std::FILE* stream, const std::string& utf8) {
    const HANDLE console = ConsoleOf(stream);
    if (console == nullptr) {
        std::fwrite(utf8.data(), 1, utf8.size(), stream);
        return;
    }
    // A console shows UTF-16 whatever its output code page.
    std::fflush(stream);
    const std::wstring text = Widen(CP_UTF8, utf8).value_or(L"?");
    DWORD written = 0;
    WriteConsoleW(console, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
}
