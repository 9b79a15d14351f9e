/*
 * Converts text between UTF-8 bytes and CString. Both conversions measure the result with a first
 * call and fill a buffer of that size with a second, and the file name helpers go through them.
 */
#include "log/Utf8.h"

#include "platform/CodePage.h"

#include <vector>

CString FromUtf8(std::string_view text) {
    const int n =
        MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    // An empty text, or one the call fails on, gives an n of 0 and so an empty string.
    std::vector<WCHAR> wide(static_cast<size_t>(n > 0 ? n : 0));
    MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), wide.data(), n);
    return CString(reinterpret_cast<const TCHAR*>(wide.data()), static_cast<INT_PTR>(wide.size()));
}

void AppendUtf8(std::string& out, const CString& text) {
    if (text.IsEmpty()) {
        return;
    }
    const auto* wide = reinterpret_cast<const WCHAR*>(text.GetString());
    const auto length = static_cast<int>(text.GetLength());
    const int n = WideCharToMultiByte(CP_UTF8, 0, wide, length, nullptr, 0, nullptr, nullptr);
    if (n <= 0) {
        return;
    }
    const size_t at = out.size();
    out.resize(at + static_cast<size_t>(n));
    WideCharToMultiByte(CP_UTF8, 0, wide, length, out.data() + at, n, nullptr, nullptr);
}

std::filesystem::path PathOf(const CString& name) {
    std::string utf8;
    AppendUtf8(utf8, name);
    // The char8_t string makes path read the bytes as UTF-8; plain char would be read in the
    // platform's own narrow encoding.
    return std::filesystem::path(std::u8string(utf8.begin(), utf8.end()));
}

CString NameOf(const std::filesystem::path& path) {
    const std::u8string name = path.filename().u8string();
    return FromUtf8(std::string_view(reinterpret_cast<const char*>(name.data()), name.size()));
}
