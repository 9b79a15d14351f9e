#include "platform/CodePage.h"

#include <optional>
#include <string>
#include <string_view>

namespace {

struct LocaleCodePage {
    const char* locale; // glibc's language[_territory][@modifier]
    UINT codePage;
};

// What the system gives as default ANSI code page for each locale glibc supports, and for each
// of their languages alone, made by tools/codepages/regenerate.sh from the answers of Wine's
// GetLocaleInfoEx. Wine's locale data follows the system's; where we know it to differ is for
// some locales that came without an LCID of their own (en_DK, de_IT, en_IL among them): Wine
// gives them 0 (Unicode only), the system may give their language's code page. GetACP then
// takes their script's code page, 1252 for these, so both roads lead to the same bytes.
constexpr LocaleCodePage kLocales[] = {
#include "platform/posix/LocaleCodePages.inc"
};

std::optional<UINT> Lookup(std::string_view name) {
    for (const LocaleCodePage& row : kLocales) {
        if (name == row.locale) {
            return row.codePage;
        }
    }
    return std::nullopt;
}

} // namespace

UINT AnsiCodePageForLocale(const char* localeName) {
    // language[_territory][.codeset][@modifier]
    std::string_view name(localeName != nullptr ? localeName : "");
    if (name.empty() || name == "POSIX" || name.substr(0, 2) == "C.") {
        name = "C";
    }
    std::string_view modifier;
    if (const size_t at = name.find('@'); at != std::string_view::npos) {
        modifier = name.substr(at);
        name = name.substr(0, at);
    }
    name = name.substr(0, name.find('.'));
    const std::string full = std::string(name) + std::string(modifier);
    for (const std::string_view candidate :
         {std::string_view(full), name, name.substr(0, name.find('_'))}) {
        if (const std::optional<UINT> found = Lookup(candidate)) {
            return *found;
        }
    }
    return kNoAnsiCodePage;
}
