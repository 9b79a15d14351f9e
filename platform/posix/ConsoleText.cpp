#include "platform/ConsoleText.h"

#include <langinfo.h>
#include <unicode/ucnv.h>

#include <algorithm>
#include <clocale>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

namespace {

struct ConverterClose {
    void operator()(UConverter* c) const { ucnv_close(c); }
};
using Converter = std::unique_ptr<UConverter, ConverterClose>;

bool Known(const std::string& charset) {
    UErrorCode status = U_ZERO_ERROR;
    UConverter* converter = ucnv_open(charset.c_str(), &status);
    ucnv_close(converter);
    return U_SUCCESS(status);
}

// The character set a locale's name gives (language_territory.codeset@modifier), UTF-8 where
// it names none that is known. A locale named but not installed (common over SSH and in
// containers, where LANG comes from the client) would otherwise leave plain ASCII, and every
// other character would be lost.
std::string CharsetOfName() {
    const char* name = nullptr;
    for (const char* variable : {"LC_ALL", "LC_CTYPE", "LANG"}) {
        const char* value = std::getenv(variable);
        if (value != nullptr && *value != 0) {
            name = value;
            break;
        }
    }
    std::string codeset = name != nullptr ? name : "";
    const size_t dot = codeset.find('.');
    codeset = dot == std::string::npos ? std::string() : codeset.substr(dot + 1);
    codeset = codeset.substr(0, codeset.find('@'));
    return !codeset.empty() && Known(codeset) ? codeset : std::string("UTF-8");
}

// The character set of the user's locale, as nl_langinfo names it.
const char* LocaleCharset() {
    static const std::string charset = [] {
        // Only the character type: numbers keep the C library's fixed conventions.
        if (std::setlocale(LC_CTYPE, "") == nullptr) {
            return CharsetOfName();
        }
        return std::string(nl_langinfo(CODESET));
    }();
    return charset.c_str();
}

bool IsUtf8(const char* charset) {
    return strcasecmp(charset, "UTF-8") == 0 || strcasecmp(charset, "utf8") == 0;
}

Converter Open(const char* charset) {
    UErrorCode status = U_ZERO_ERROR;
    Converter converter(ucnv_open(charset, &status));
    if (U_FAILURE(status)) {
        // A character set ICU does not know is taken as UTF-8, the usual one.
        status = U_ZERO_ERROR;
        converter.reset(ucnv_open("UTF-8", &status));
    }
    return converter;
}

// The text of bytes in a character set; nothing where a byte sequence is not a character of it.
std::optional<std::u16string> Decode(const char* charset, const std::string& bytes) {
    Converter converter = Open(charset);
    UErrorCode status = U_ZERO_ERROR;
    ucnv_setToUCallBack(converter.get(), UCNV_TO_U_CALLBACK_STOP, nullptr, nullptr, nullptr,
                        &status);
    std::u16string out(bytes.size() * 2 + 2, u'\0');
    status = U_ZERO_ERROR;
    const int32_t n = ucnv_toUChars(converter.get(), reinterpret_cast<UChar*>(out.data()),
                                    static_cast<int32_t>(out.size()), bytes.data(),
                                    static_cast<int32_t>(bytes.size()), &status);
    if (U_FAILURE(status)) {
        return std::nullopt;
    }
    out.resize(static_cast<size_t>(n));
    return out;
}

std::string Encode(const char* charset, const std::u16string& text) {
    Converter converter = Open(charset);
    UErrorCode status = U_ZERO_ERROR;
    ucnv_setSubstChars(converter.get(), "?", 1, &status);
    status = U_ZERO_ERROR;
    std::string out(text.size() * 4 + 4, '\0');
    const int32_t n = ucnv_fromUChars(converter.get(), out.data(), static_cast<int32_t>(out.size()),
                                      reinterpret_cast<const UChar*>(text.data()),
                                      static_cast<int32_t>(text.size()), &status);
    out.resize(U_SUCCESS(status) ? static_cast<size_t>(n) : 0);
    return out;
}

} // namespace

std::optional<CString> ConsoleToText(const std::string& bytes, ConsoleSource) {
    const std::optional<std::u16string> text = Decode(LocaleCharset(), bytes);
    if (!text) {
        return std::nullopt;
    }
    return CString(text->data(), static_cast<INT_PTR>(text->size()));
}

std::string ConsoleCharsetName(ConsoleSource) {
    // The C library's name for ASCII, in the words users know.
    return std::strcmp(LocaleCharset(), "ANSI_X3.4-1968") == 0 ? "ASCII" : LocaleCharset();
}

void WriteConsoleText(std::FILE* stream, const std::string& utf8) {
    // ASCII is the same in every character set a locale names.
    if (std::all_of(utf8.begin(), utf8.end(), [](char c) { return (c & 0x80) == 0; })) {
        std::fwrite(utf8.data(), 1, utf8.size(), stream);
        return;
    }
    const char* charset = LocaleCharset();
    const std::string out =
        IsUtf8(charset) ? utf8 : Encode(charset, Decode("UTF-8", utf8).value_or(u"?"));
    std::fwrite(out.data(), 1, out.size(), stream);
}
