/*
 * Chooses an ANSI code page number from a locale name. The name is cut into language and
 * territory; Chinese is looked up by territory, other languages by language, and a missing or
 * unlisted name falls back to 1252.
 */
#include "platform/CodePage.h"

#include <cstring>
#include <string_view>

namespace {

struct LanguageCodePage {
    const char* language;
    UINT codePage;
};

// Languages whose system locale has an ANSI code page other than Western European 1252.
constexpr LanguageCodePage kLanguages[] = {
    {"pl", 1250}, {"cs", 1250}, {"sk", 1250}, {"hu", 1250}, {"sl", 1250}, {"hr", 1250},
    {"ro", 1250}, {"ru", 1251}, {"uk", 1251}, {"bg", 1251}, {"be", 1251}, {"el", 1253},
    {"tr", 1254}, {"he", 1255}, {"ar", 1256}, {"fa", 1256}, {"et", 1257}, {"lv", 1257},
    {"lt", 1257}, {"vi", 1258}, {"th", 874},  {"ja", 932},  {"ko", 949},
};

struct TerritoryCodePage {
    const char* territory;
    UINT codePage;
};

// Chinese is decided by the territory: simplified or traditional script.
constexpr TerritoryCodePage kChinese[] = {
    {"CN", 936}, {"SG", 936}, {"TW", 950}, {"HK", 950}, {"MO", 950},
};

constexpr UINT kWesternEuropean = 1252;

} // namespace

UINT AnsiCodePageForLocale(const char* localeName) {
    if (localeName == nullptr) {
        return kWesternEuropean;
    }
    // language[_territory][.codeset][@modifier]
    const std::string_view name(localeName);
    // Without a separator the whole name is the language, so "pl" and "pl_PL.UTF-8" both give
    // 1250: the codeset is not looked at.
    const std::string_view language = name.substr(0, name.find_first_of("_.@"));
    std::string_view territory;
    if (const size_t underscore = name.find('_'); underscore != std::string_view::npos) {
        territory = name.substr(underscore + 1);
        // "zh_TW.UTF-8" leaves "TW", which gives 950. The comparison is case-sensitive.
        territory = territory.substr(0, territory.find_first_of(".@"));
    }
    if (language == "zh") {
        for (const auto& row : kChinese) {
            if (territory == row.territory) {
                return row.codePage;
            }
        }
        // Plain "zh", or a territory not in the table, counts as simplified script.
        return 936;
    }
    for (const auto& row : kLanguages) {
        if (language == row.language) {
            return row.codePage;
        }
    }
    return kWesternEuropean;
}
