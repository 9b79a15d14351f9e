// Code-page conversion on systems without the desktop platform's national-language support.
// The system's ANSI code pages come from its own tables (NlsTable); UTF-8 and any other code page,
// Unicode normalisation and likely scripts come from ICU.
#include "platform/CodePage.h"
#include "platform/posix/NlsTable.h"

#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/ucnv.h>
#include <unicode/uloc.h>
#include <unicode/utf16.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <unordered_map>

namespace {

struct ConverterClose {
    void operator()(UConverter* c) const { ucnv_close(c); }
};
using Converter = std::unique_ptr<UConverter, ConverterClose>;

// The question mark is every ANSI code page's default character.
constexpr char kDefaultChar = '?';

UINT Resolve(UINT codePage) {
    return codePage == CP_ACP || codePage == CP_THREAD_ACP ? GetACP() : codePage;
}

// ICU converters are not thread-safe: each thread keeps its own, one per code page.
UConverter* ConverterFor(UINT codePage) {
    thread_local std::unordered_map<UINT, Converter> converters;
    auto found = converters.find(codePage);
    if (found != converters.end()) {
        return found->second.get();
    }
    const std::string name =
        codePage == CP_UTF8 ? std::string("UTF-8") : "windows-" + std::to_string(codePage);
    UErrorCode status = U_ZERO_ERROR;
    Converter converter(ucnv_open(name.c_str(), &status));
    if (U_FAILURE(status)) {
        converter.reset();
    } else {
        ucnv_setFromUCallBack(converter.get(), UCNV_FROM_U_CALLBACK_STOP, nullptr, nullptr, nullptr,
                              &status);
    }
    return converters.emplace(codePage, std::move(converter)).first->second.get();
}

// Appends the code page's bytes for one code point; false when the code page lacks it.
bool Encode(UConverter* converter, UChar32 c, std::string& out) {
    if (c < 0x80) {
        out.push_back(static_cast<char>(c));
        return true;
    }
    if (U_IS_SURROGATE(c)) {
        return false;
    }
    UChar units[2];
    int32_t count = 0;
    U16_APPEND_UNSAFE(units, count, c);
    char bytes[8];
    UErrorCode status = U_ZERO_ERROR;
    ucnv_resetFromUnicode(converter);
    const int32_t written = ucnv_fromUChars(converter, bytes, sizeof bytes, units, count, &status);
    if (U_FAILURE(status) || written <= 0) {
        return false;
    }
    out.append(bytes, static_cast<size_t>(written));
    return true;
}

bool IsNonSpacing(UChar32 c) {
    return u_charType(c) == U_NON_SPACING_MARK;
}

struct ScriptCodePage {
    const char* script;
    UINT codePage;
};

// The ANSI code pages that hold a script's letters.
constexpr ScriptCodePage kScripts[] = {
    {"Cyrl", 1251}, {"Arab", 1256}, {"Hebr", 1255}, {"Grek", 1253}, {"Thai", 874},
    {"Hans", 936},  {"Hant", 950},  {"Jpan", 932},  {"Kore", 949},
};

// For a locale without an ANSI code page of its own: the code page of the script it is most
// likely written in (ICU's likely subtags), else Western European.
UINT CodePageOfScript(const char* locale) {
    std::string name(locale);
    std::string modifier;
    if (const size_t at = name.find('@'); at != std::string::npos) {
        modifier = name.substr(at + 1);
        name.resize(at);
    }
    name.resize(std::min(name.size(), name.find('.')));
    char script[ULOC_SCRIPT_CAPACITY] = {};
    if (modifier == "cyrillic") {
        std::strcpy(script, "Cyrl");
    } else if (modifier.empty()) {
        char likely[ULOC_FULLNAME_CAPACITY] = {};
        UErrorCode status = U_ZERO_ERROR;
        uloc_addLikelySubtags(name.c_str(), likely, sizeof likely, &status);
        if (U_SUCCESS(status)) {
            uloc_getScript(likely, script, sizeof script, &status);
        }
    }
    for (const ScriptCodePage& row : kScripts) {
        if (std::strcmp(script, row.script) == 0) {
            return row.codePage;
        }
    }
    return 1252;
}

// Copies a conversion's result out, or with no room given tells its size.
int Deliver(const char16_t* units, int count, LPWSTR output, int outputSize) {
    if (outputSize == 0) {
        return count;
    }
    if (count > outputSize) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return 0;
    }
    std::memcpy(output, units, static_cast<size_t>(count) * sizeof(WCHAR));
    return count;
}

} // namespace

UINT GetACP() {
    static const UINT codePage = [] {
        const char* locale = "C";
        for (const char* variable : {"LC_ALL", "LC_CTYPE", "LANG"}) {
            const char* value = std::getenv(variable);
            if (value != nullptr && *value != 0) {
                locale = value;
                break;
            }
        }
        const UINT own = AnsiCodePageForLocale(locale);
        return own != kNoAnsiCodePage ? own : CodePageOfScript(locale);
    }();
    return codePage;
}

int WideCharToMultiByte(UINT codePage, DWORD flags, LPCWCH source, int sourceLength, LPSTR output,
                        int outputSize, LPCCH defaultChar, LPBOOL usedDefaultChar) {
    if (source == nullptr || sourceLength == 0 || sourceLength < -1 || outputSize < 0 ||
        (output == nullptr && outputSize > 0)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    codePage = Resolve(codePage);
    if (codePage == CP_UTF8 && (defaultChar != nullptr || usedDefaultChar != nullptr)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    constexpr DWORD kKnownFlags = WC_DISCARDNS | WC_SEPCHARS | WC_DEFAULTCHAR |
                                  WC_ERR_INVALID_CHARS | WC_COMPOSITECHECK | WC_NO_BEST_FIT_CHARS;
    if ((flags & ~kKnownFlags) != 0) {
        SetLastError(ERROR_INVALID_FLAGS);
        return 0;
    }
    // UTF-8 has every character: the flags about missing ones and about composition change
    // nothing (the system takes them and lets them be).
    if (codePage == CP_UTF8) {
        flags &= WC_ERR_INVALID_CHARS;
    }
    // The system's own code pages come from its tables; any other from ICU.
    const detail::NlsTable* table = detail::NlsTable::Find(codePage);
    UConverter* converter = table == nullptr ? ConverterFor(codePage) : nullptr;
    if (table == nullptr && converter == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    const int length = sourceLength == -1
                           ? static_cast<int>(std::char_traits<WCHAR>::length(source)) + 1
                           : sourceLength;
    const std::string fallback =
        defaultChar != nullptr ? std::string(defaultChar, 1) : std::string(1, kDefaultChar);
    const bool bestFit = (flags & WC_NO_BEST_FIT_CHARS) == 0 && codePage != CP_UTF8;
    const bool compose = (flags & WC_COMPOSITECHECK) != 0;
    UErrorCode status = U_ZERO_ERROR;
    const icu::Normalizer2* nfc = icu::Normalizer2::getNFCInstance(status);
    const icu::Normalizer2* nfd = icu::Normalizer2::getNFDInstance(status);

    BOOL usedDefault = FALSE;
    std::string out;
    out.reserve(static_cast<size_t>(length));
    // True when the code page has the character itself (or, with a table, its best fit).
    auto encode = [&](UChar32 c) {
        return table != nullptr
                   ? c <= 0xFFFF && table->Encode(static_cast<char16_t>(c), bestFit, out)
                   : Encode(converter, c, out);
    };
    auto encodeOrReplace = [&](UChar32 c) {
        if (encode(c)) {
            return;
        }
        // A table holds the system's best fit already; ICU's code pages have none of their own.
        if (table == nullptr && bestFit && !U_IS_SURROGATE(c)) {
            // The base letter of the character's canonical decomposition: A for U+0100.
            icu::UnicodeString decomposition;
            if (nfd->getDecomposition(c, decomposition) && decomposition.length() > 0 &&
                Encode(converter, decomposition.char32At(0), out)) {
                return;
            }
        }
        out += fallback;
        usedDefault = TRUE;
    };

    int i = 0;
    while (i < length) {
        // The system converts each UTF-16 unit on its own, a surrogate pair as two.
        UChar32 c;
        if (table != nullptr) {
            c = source[i++];
        } else {
            U16_NEXT(source, i, length, c);
        }
        if (compose && i < length && !IsNonSpacing(c)) {
            int j = i;
            UChar32 mark;
            U16_NEXT(source, j, length, mark);
            if (IsNonSpacing(mark)) {
                const UChar32 composed = nfc->composePair(c, mark);
                const size_t before = out.size();
                if (composed >= 0 && encode(composed)) {
                    i = j;
                    continue;
                }
                out.resize(before);
                if ((flags & WC_DISCARDNS) != 0) {
                    encodeOrReplace(c);
                    i = j;
                    continue;
                }
                if ((flags & WC_DEFAULTCHAR) != 0) {
                    out += fallback;
                    usedDefault = TRUE;
                    i = j;
                    continue;
                }
                // WC_SEPCHARS: the base and the mark are converted one after the other.
            }
        }
        if (codePage == CP_UTF8 && U_IS_SURROGATE(c)) {
            if ((flags & WC_ERR_INVALID_CHARS) != 0) {
                SetLastError(ERROR_NO_UNICODE_TRANSLATION);
                return 0;
            }
            out += "\xEF\xBF\xBD";
            continue;
        }
        encodeOrReplace(c);
    }

    if (usedDefaultChar != nullptr) {
        *usedDefaultChar = usedDefault;
    }
    const int needed = static_cast<int>(out.size());
    if (outputSize == 0) {
        return needed;
    }
    if (needed > outputSize) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return 0;
    }
    std::memcpy(output, out.data(), out.size());
    return needed;
}

int MultiByteToWideChar(UINT codePage, DWORD flags, LPCCH source, int sourceLength, LPWSTR output,
                        int outputSize) {
    if (source == nullptr || sourceLength == 0 || sourceLength < -1 || outputSize < 0 ||
        (output == nullptr && outputSize > 0)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    codePage = Resolve(codePage);
    if (codePage == CP_UTF8 && (flags & ~MB_ERR_INVALID_CHARS) != 0) {
        SetLastError(ERROR_INVALID_FLAGS);
        return 0;
    }
    const detail::NlsTable* table = detail::NlsTable::Find(codePage);
    UConverter* converter = table == nullptr ? ConverterFor(codePage) : nullptr;
    if (table == nullptr && converter == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    const int length =
        sourceLength == -1 ? static_cast<int>(std::strlen(source)) + 1 : sourceLength;
    if (table != nullptr) {
        if ((flags & MB_ERR_INVALID_CHARS) != 0 &&
            !table->Valid(reinterpret_cast<const unsigned char*>(source), length)) {
            SetLastError(ERROR_NO_UNICODE_TRANSLATION);
            return 0;
        }
        std::u16string out;
        out.reserve(static_cast<size_t>(length));
        const auto* bytes = reinterpret_cast<const unsigned char*>(source);
        for (int i = 0; i < length;) {
            i += table->Decode(bytes + i, length - i, out);
        }
        return Deliver(out.data(), static_cast<int>(out.size()), output, outputSize);
    }
    UErrorCode status = U_ZERO_ERROR;
    if ((flags & MB_ERR_INVALID_CHARS) != 0) {
        ucnv_setToUCallBack(converter, UCNV_TO_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &status);
    } else {
        ucnv_setToUCallBack(converter, UCNV_TO_U_CALLBACK_SUBSTITUTE, nullptr, nullptr, nullptr,
                            &status);
    }
    ucnv_resetToUnicode(converter);
    status = U_ZERO_ERROR;
    std::u16string out(static_cast<size_t>(length) * 2 + 2, u'\0');
    const int32_t written =
        ucnv_toUChars(converter, reinterpret_cast<UChar*>(out.data()),
                      static_cast<int32_t>(out.size()), source, length, &status);
    if (U_FAILURE(status)) {
        SetLastError(ERROR_NO_UNICODE_TRANSLATION);
        return 0;
    }
    return Deliver(out.data(), written, output, outputSize);
}
