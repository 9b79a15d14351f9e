// Dumps what the code-page conversions and the locale table give, in a form that is the same on
// every build: the Linux build shows our layer, the Windows build (run under Wine) the system's.
// The test command compares the two dumps.
//
//   codepage-dump locales FILE   one line per locale of FILE (glibc's SUPPORTED list): the name
//                                and its default ANSI code page
//   codepage-dump pages CP...    for each code page, every BMP code point into it (flags 0 and
//                                WC_COMPOSITECHECK, best fit on), a few surrogate pairs, every
//                                base letter with every combining mark (WC_COMPOSITECHECK), and
//                                every single byte and lead/trail pair out of it
#include "platform/CodePage.h"

#ifdef _WIN32
#include <windows.h>
#endif

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

namespace {

void PrintBytes(const char* bytes, int count) {
    for (int i = 0; i < count; ++i) {
        std::printf(" %02X", static_cast<unsigned char>(bytes[i]));
    }
}

void PrintUnits(const WCHAR* units, int count) {
    for (int i = 0; i < count; ++i) {
        std::printf(" %04X", static_cast<unsigned>(units[i]));
    }
}

// The bytes, then "!" when the code page's default character stood in for something.
void ToBytes(UINT codePage, DWORD flags, const WCHAR* text, int length) {
    char out[16];
    BOOL usedDefault = FALSE;
    const int n =
        WideCharToMultiByte(codePage, flags, text, length, out, sizeof out, nullptr, &usedDefault);
    PrintBytes(out, n > 0 ? n : 0);
    std::printf(usedDefault ? " !" : "");
}

// The units, or "fails" with the error; then the same with MB_ERR_INVALID_CHARS.
void FromBytes(UINT codePage, const char* bytes, int length) {
    for (const DWORD flags : {DWORD{0}, DWORD{MB_ERR_INVALID_CHARS}}) {
        WCHAR out[8];
        SetLastError(ERROR_SUCCESS);
        const int n = MultiByteToWideChar(codePage, flags, bytes, length, out, 8);
        if (n > 0) {
            PrintUnits(out, n);
        } else {
            std::printf(" fails %lu", static_cast<unsigned long>(GetLastError()));
        }
        std::printf(flags == 0 ? " |" : "");
    }
}

// What UTF-8 does with each flag both ways, with lone surrogates, with bytes that are no UTF-8.
void DumpUtf8() {
    const DWORD flags[] = {0,
                           WC_COMPOSITECHECK,
                           WC_DEFAULTCHAR,
                           WC_DISCARDNS,
                           WC_SEPCHARS,
                           WC_NO_BEST_FIT_CHARS,
                           WC_ERR_INVALID_CHARS,
                           MB_ERR_INVALID_CHARS,
                           WC_COMPOSITECHECK | WC_DEFAULTCHAR};
    const WCHAR texts[][3] = {{0x41, 0xE9, 0}, {0xD83D, 0x41, 0}, {0xDE00, 0, 0}};
    for (const DWORD flag : flags) {
        for (const auto& text : texts) {
            std::printf("utf-8 %04lX U+%04X:", static_cast<unsigned long>(flag),
                        static_cast<unsigned>(text[0]));
            char out[16];
            SetLastError(ERROR_SUCCESS);
            const int n =
                WideCharToMultiByte(CP_UTF8, flag, text, -1, out, sizeof out, nullptr, nullptr);
            n > 0 ? PrintBytes(out, n)
                  : static_cast<void>(
                        std::printf(" fails %lu", static_cast<unsigned long>(GetLastError())));
            std::printf("\n");
        }
        const char bytes[][4] = {"A\xC3\xA9", "\xC3", "\xFF\x41", "\xC3\x41"};
        for (const auto& text : bytes) {
            std::printf("utf-8 %04lX bytes:", static_cast<unsigned long>(flag));
            PrintBytes(text, static_cast<int>(std::strlen(text)));
            std::printf(" ->");
            WCHAR out[8];
            SetLastError(ERROR_SUCCESS);
            const int n = MultiByteToWideChar(CP_UTF8, flag, text, -1, out, 8);
            n > 0 ? PrintUnits(out, n)
                  : static_cast<void>(
                        std::printf(" fails %lu", static_cast<unsigned long>(GetLastError())));
            std::printf("\n");
        }
    }
}

void DumpPage(UINT codePage) {
    for (unsigned c = 0; c <= 0xFFFF; ++c) {
        const WCHAR unit = static_cast<WCHAR>(c);
        std::printf("%u U+%04X:", codePage, c);
        ToBytes(codePage, 0, &unit, 1);
        std::printf(" |");
        ToBytes(codePage, WC_COMPOSITECHECK, &unit, 1);
        std::printf("\n");
    }
    // Surrogate pairs, and a high surrogate without its low half.
    const WCHAR surrogates[][2] = {{0xD83D, 0xDE00}, {0xD840, 0xDC00}, {0xD83D, 0x0041}};
    for (const auto& pair : surrogates) {
        std::printf("%u U+%04X U+%04X:", codePage, static_cast<unsigned>(pair[0]),
                    static_cast<unsigned>(pair[1]));
        ToBytes(codePage, 0, pair, 2);
        std::printf("\n");
    }
    const WCHAR bases[] = _T("AEIOUNCYZSaeiouncyzs");
    for (const WCHAR* base = bases; *base != 0; ++base) {
        for (WCHAR mark = 0x300; mark < 0x370; ++mark) {
            const WCHAR pair[2] = {*base, mark};
            std::printf("%u U+%04X U+%04X:", codePage, static_cast<unsigned>(*base),
                        static_cast<unsigned>(mark));
            ToBytes(codePage, WC_COMPOSITECHECK, pair, 2);
            std::printf("\n");
        }
    }
    for (unsigned lead = 0; lead <= 0xFF; ++lead) {
        const char one = static_cast<char>(lead);
        std::printf("%u %02X:", codePage, lead);
        FromBytes(codePage, &one, 1);
        std::printf("\n");
        if (lead < 0x80 || lead == 0xFF) {
            continue;
        }
        const bool doubleByte =
            codePage == 932 || codePage == 936 || codePage == 949 || codePage == 950;
        if (!doubleByte) {
            continue;
        }
        for (unsigned trail = 0; trail <= 0xFF; ++trail) {
            const char two[2] = {one, static_cast<char>(trail)};
            std::printf("%u %02X %02X:", codePage, lead, trail);
            FromBytes(codePage, two, 2);
            std::printf("\n");
        }
    }
}

#ifdef _WIN32
struct Script {
    const char* locale;
    const char* script;
};

// glibc locales written in a script other than the one the platform gives their bare name.
constexpr Script kScripts[] = {
    {"sr_RS", "Cyrl"}, {"sr_ME", "Cyrl"}, {"az_AZ", "Latn"}, {"uz_UZ", "Latn"}, {"bs_BA", "Latn"},
    {"tg_TJ", "Cyrl"}, {"pa_PK", "Arab"}, {"sd_IN", "Arab"}, {"ks_IN", "Arab"}, {"ha_NG", "Latn"},
    {"mn_MN", "Cyrl"}, {"ff_SN", "Latn"}, {"ku_TR", "Latn"}, {"iu_CA", "Cans"},
};

struct Modifier {
    const char* modifier;
    const char* script;
};

constexpr Modifier kModifiers[] = {{"latin", "Latn"}, {"cyrillic", "Cyrl"}, {"devanagari", "Deva"}};

std::wstring Wide(const std::string& s) {
    return std::wstring(s.begin(), s.end());
}

bool Query(const std::wstring& name, DWORD& codePage) {
    return GetLocaleInfoEx(name.c_str(), LOCALE_IDEFAULTANSICODEPAGE | LOCALE_RETURN_NUMBER,
                           reinterpret_cast<LPWSTR>(&codePage),
                           sizeof codePage / sizeof(WCHAR)) != 0;
}

// glibc's "language_territory@modifier" asked of the platform as "language-TERRITORY", then as
// the language alone; where glibc's script is not the platform's default for the name, as
// "language-Script-TERRITORY", then "language-Script". 0 where the platform knows none of them
// (such a locale cannot be the system locale either).
UINT LocaleCodePage(const std::string& glibc) {
    const std::string name = glibc.substr(0, glibc.find_first_of(".@"));
    const size_t at = glibc.find('@');
    const std::string modifier = at != std::string::npos ? glibc.substr(at + 1) : std::string();
    DWORD codePage = 0;
    if (name == "C" || name == "POSIX") {
        return Query(L"", codePage) ? codePage : 0;
    }
    const size_t underscore = name.find('_');
    const std::string language = name.substr(0, underscore);
    const std::string territory =
        underscore != std::string::npos ? name.substr(underscore + 1) : std::string();
    std::string script;
    for (const Script& row : kScripts) {
        if (name == row.locale) {
            script = row.script;
        }
    }
    for (const Modifier& row : kModifiers) {
        if (modifier == row.modifier) {
            script = row.script;
        }
    }
    const std::string region = territory.empty() ? std::string() : "-" + territory;
    std::vector<std::string> candidates;
    if (!script.empty()) {
        // The language in another script is another locale: no fallback past the script.
        candidates.push_back(language + "-" + script + region);
        candidates.push_back(language + "-" + script);
    } else {
        if (modifier == "valencia") {
            candidates.push_back(language + region + "-valencia");
        }
        candidates.push_back(language + region);
        candidates.push_back(language);
    }
    for (const std::string& candidate : candidates) {
        if (Query(Wide(candidate), codePage)) {
            return codePage;
        }
    }
    return 0;
}
#else
UINT LocaleCodePage(const std::string& glibc) {
    return AnsiCodePageForLocale(glibc.c_str());
}
#endif

} // namespace

int main(int argc, char** argv) {
    if (argc >= 3 && std::strcmp(argv[1], "locales") == 0) {
        std::ifstream list(argv[2]);
        std::string line;
        while (std::getline(list, line)) {
            if (line.empty() || line[0] == '#') {
                continue;
            }
            const std::string name = line.substr(0, line.find(' '));
            std::printf("%s %u\n", name.c_str(), LocaleCodePage(name));
        }
        return 0;
    }
    if (argc >= 3 && std::strcmp(argv[1], "pages") == 0) {
        for (int i = 2; i < argc; ++i) {
            DumpPage(static_cast<UINT>(std::strtoul(argv[i], nullptr, 10)));
        }
        DumpUtf8();
        return 0;
    }
    std::fprintf(stderr, "usage: codepage-dump locales FILE | pages CP...\n");
    return 2;
}
