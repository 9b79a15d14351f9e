#include "platform/ConsoleText.h"

#include <langinfo.h>
#include <unicode/ucnv.h>

#include <clocale>
#include <cstring>
#include <memory>

namespace {

struct ConverterClose {
    void operator()(UConverter* c) const { ucnv_close(c); }
};
using Converter = std::unique_ptr<UConverter, ConverterClose>;

// The character set of the user's locale, as nl_langinfo names it.
const char* LocaleCharset() {
    static const std::string charset = [] {
        // Only the character type: numbers keep the C library's fixed conventions.
        std::setlocale(LC_CTYPE, "");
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

std::u16string Decode(const char* charset, const std::string& bytes) {
    Converter converter = Open(charset);
    std::u16string out(bytes.size() * 2 + 2, u'\0');
    UErrorCode status = U_ZERO_ERROR;
    const int32_t n = ucnv_toUChars(converter.get(), reinterpret_cast<UChar*>(out.data()),
                                    static_cast<int32_t>(out.size()), bytes.data(),
                                    static_cast<int32_t>(bytes.size()), &status);
    out.resize(U_SUCCESS(status) ? static_cast<size_t>(n) : 0);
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

CString ConsoleToText(const std::string& bytes, ConsoleSource) {
    const std::u16string text = Decode(LocaleCharset(), bytes);
    return CString(text.data(), static_cast<int>(text.size()));
}

void WriteConsoleText(std::FILE* stream, const std::string& utf8) {
    const char* charset = LocaleCharset();
    const std::string out = IsUtf8(charset) ? utf8 : Encode(charset, Decode("UTF-8", utf8));
    std::fwrite(out.data(), 1, out.size(), stream);
}
