/*
 * Checks conversions between wide text and code page bytes in both directions and, off Windows,
 * the mapping from a locale name to its ANSI code page. The byte tables run through ToCodePage,
 * which returns just the bytes written, so a failed conversion shows as an empty vector. Where the
 * return value, last error, terminator or default-character flag matters, the tests call the
 * conversion functions directly, because the helper drops these.
 */
#include "platform/CodePage.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

std::vector<BYTE> ToCodePage(UINT codePage, const std::basic_string<TCHAR>& text, DWORD flags = 0) {
    char out[64];
    // The length is passed, so no terminating zero is converted or counted. Text needing more than
    // the 64 bytes of out makes the call fail and the result empty.
    const int n = WideCharToMultiByte(codePage, flags, text.c_str(), static_cast<int>(text.size()),
                                      out, sizeof out, nullptr, nullptr);
    return std::vector<BYTE>(out, out + (n > 0 ? n : 0));
}

} // namespace

// Our table of the system's answers; on Windows the system answers itself.
#ifndef _WIN32
TEST(AnsiCodePage, FollowsTheLocaleAsTheDesktopMapsIt) {
    struct Row {
        const char* locale;
        UINT codePage;
    };
    // The territory or modifier can change the script and with it the code page: sr_RS gives 1251,
    // but sr_XK and sr_RS@latin give 1250. An unknown modifier changes nothing, so de_CH@foo stays
    // at 1252.
    const Row rows[] = {
        {"C", 1252},
        {"POSIX", 1252},
        {"", 1252},
        {"en_US.UTF-8", 1252},
        {"de_DE.UTF-8", 1252},
        {"fr_FR@euro", 1252},
        {"xx_YY", kNoAnsiCodePage},
        {"kk_KZ.UTF-8", kNoAnsiCodePage},
        {"C.UTF-8", 1252},
        {"mk_MK.UTF-8", 1251},
        {"sr_RS", 1251},
        {"sr_RS@latin", 1250},
        {"sr_XK", 1250},
        {"de_CH@foo", 1252},
        {"uz_UZ@cyrillic", 1251},
        {"az_AZ", 1254},
        {"pl_PL.UTF-8", 1250},
        {"cs_CZ", 1250},
        {"sk_SK", 1250},
        {"hu_HU", 1250},
        {"sl_SI", 1250},
        {"hr_HR", 1250},
        {"ro_RO", 1250},
        {"ru_RU.UTF-8", 1251},
        {"uk_UA", 1251},
        {"bg_BG", 1251},
        {"be_BY", 1251},
        {"el_GR", 1253},
        {"tr_TR", 1254},
        {"he_IL", 1255},
        {"ar_EG", 1256},
        {"fa_IR", 1256},
        {"et_EE", 1257},
        {"lv_LV", 1257},
        {"lt_LT", 1257},
        {"vi_VN", 1258},
        {"th_TH", 874},
        {"ja_JP.UTF-8", 932},
        {"zh_CN.UTF-8", 936},
        {"zh_SG", 936},
        {"ko_KR.EUC-KR", 949},
        {"zh_TW.UTF-8", 950},
        {"zh_HK", 950},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(AnsiCodePageForLocale(row.locale), row.codePage) << row.locale;
    }
}
#endif

TEST(CodePage, ConvertsToTheSingleByteCodePages) {
    struct Row {
        UINT codePage;
        const TCHAR* text;
        std::vector<BYTE> bytes;
    };
    // Under 932 and 936 one character can take two bytes: the two characters of the 932 row become
    // three bytes, 0x93 0xFA and then 'a'.
    const Row rows[] = {
        {1252, _T("caf\u00E9 \u20AC"), {'c', 'a', 'f', 0xE9, ' ', 0x80}},
        {1252, _T("\u0100\u0101"), {'A', 'a'}},   // best fit: the base letter
        {1252, _T("\u4E2D\u0416"), {'?', '?'}},   // no base letter in the code page
        {1250, _T("\u0142\u0160"), {0xB3, 0x8A}}, // l stroke, S caron
        {1251, _T("\u0416\u0451"), {0xC6, 0xB8}}, // Zhe, io
        {932, _T("\u65E5a"), {0x93, 0xFA, 'a'}},
        {936, _T("\u4E2D"), {0xD6, 0xD0}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.codePage);
        EXPECT_EQ(ToCodePage(row.codePage, row.text), row.bytes);
    }
}

TEST(CodePage, BestFitAndControlBytesAreTheSystems) {
    struct Row {
        UINT codePage;
        const TCHAR* text;
        std::vector<BYTE> bytes;
    };
    // Best fit reaches past accents: full-width A, dotless i, prime and minus sign become A, i,
    // apostrophe and hyphen, while the thin space has no fit and becomes '?'.
    const Row rows[] = {
        {1252, _T("\uFF21\u0131\u2032\u2212\u2009"), {'A', 'i', '\'', '-', '?'}},
        {1252, _T("\U0001F600"), {'?', '?'}}, // each half of a surrogate pair on its own
        {932, _T("\u001A\u001C\u007F"), {0x1A, 0x1C, 0x7F}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.codePage);
        EXPECT_EQ(ToCodePage(row.codePage, row.text), row.bytes);
    }
    TCHAR out[4] = {};
    ASSERT_EQ(MultiByteToWideChar(932, 0, "\x1C\x7F\x80", 3, out, 4), 3);
    EXPECT_EQ(std::basic_string<TCHAR>(out, 3), _T("\u001C\u007F\u0080"));
    // A lead byte before NUL, or at the end, stands alone.
    ASSERT_EQ(MultiByteToWideChar(932, 0, "\x81\x00\x81", 3, out, 4), 3);
    // Were the zero taken as the trail byte of 0x81, the first two bytes would join and the count
    // would be 2, not 3.
    EXPECT_EQ(out[1], 0);
}

TEST(CodePage, CompositeCheckJoinsBaseAndMarkWhereTheCodePageCan) {
    // Two wide characters go in and one byte comes out, since 1252 has e with acute at 0xE9.
    EXPECT_EQ(ToCodePage(1252, _T("e\u0301"), WC_COMPOSITECHECK), std::vector<BYTE>{0xE9});
    // No precomposed q with acute: the two go separately.
    const auto separate = ToCodePage(1252, _T("q\u0301"), WC_COMPOSITECHECK);
    ASSERT_EQ(separate.size(), 2u);
    // Just the base letter is pinned down; what the lone accent turns into is left open.
    EXPECT_EQ(separate[0], 'q');
}

TEST(CodePage, FailsWithoutACompleteResultWhenTheOutputIsTooSmall) {
    const TCHAR* text = _T("abcdef");
    char out[8];
    // With no zero left in the buffer, the string comparison at the end can pass only if the
    // conversion writes the terminator itself.
    std::fill(std::begin(out), std::end(out), 'x');
    SetLastError(0);
    // Length -1 converts up to and including the terminator, so "abcdef" needs 7 bytes and 6 are
    // one too few.
    EXPECT_EQ(WideCharToMultiByte(1252, 0, text, -1, out, 6, nullptr, nullptr), 0);
    EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
    // The size query counts the terminating zero.
    EXPECT_EQ(WideCharToMultiByte(1252, 0, text, -1, nullptr, 0, nullptr, nullptr), 7);
    EXPECT_EQ(WideCharToMultiByte(1252, 0, text, -1, out, 7, nullptr, nullptr), 7);
    EXPECT_STREQ(out, "abcdef");
}

TEST(CodePage, ReportsAndReplacesWithTheDefaultCharacter) {
    const TCHAR* text = _T("a\u4E2D");
    char out[8] = {};
    BOOL used = FALSE;
    EXPECT_EQ(WideCharToMultiByte(1252, 0, text, 2, out, sizeof out, "*", &used), 2);
    EXPECT_TRUE(used);
    EXPECT_EQ(out[1], '*');
    // Starts as TRUE so that FALSE afterwards proves the call clears the flag when each character
    // converts.
    used = TRUE;
    WideCharToMultiByte(1252, 0, _T("ab"), 2, out, sizeof out, nullptr, &used);
    EXPECT_FALSE(used);
}

TEST(CodePage, DecodesCodePageBytes) {
    struct Row {
        UINT codePage;
        std::string bytes;
        std::basic_string<TCHAR> text;
    };
    const Row rows[] = {
        {1252, "caf\xE9\x80", _T("caf\u00E9\u20AC")},
        {1251, "\xC6", _T("\u0416")},
        {932, "\x93\xFA\x96\x7B", _T("\u65E5\u672C")},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.codePage);
        TCHAR out[16] = {};
        const int n = MultiByteToWideChar(row.codePage, 0, row.bytes.c_str(), -1, out, 16);
        // The source length of -1 includes the zero. In the 932 row four bytes make two
        // characters, so n is 3.
        EXPECT_EQ(n, static_cast<int>(row.text.size()) + 1) << "counts the terminating zero";
        EXPECT_EQ(std::basic_string<TCHAR>(out), row.text);
    }
    TCHAR small[2];
    // Here the count is explicit and no terminator is involved: three characters simply do not fit
    // in two places.
    EXPECT_EQ(MultiByteToWideChar(1252, 0, "abc", 3, small, 2), 0);
    EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
}
