// A locale with no ANSI code page of its own (the test runs with LC_ALL=kk_KZ.UTF-8): the code
// page of its script, so that Kazakh text goes out as Cyrillic letters, not question marks.
#include "platform/CodePage.h"

#include <gtest/gtest.h>

#include <vector>

TEST(AnsiCodePage, ALocaleWithoutOneTakesItsScriptsCodePage) {
    ASSERT_EQ(AnsiCodePageForLocale("kk_KZ.UTF-8"), kNoAnsiCodePage);
    ASSERT_EQ(GetACP(), 1251u) << "run with LC_ALL=kk_KZ.UTF-8";
    char out[8] = {};
    const int n = WideCharToMultiByte(CP_ACP, 0, _T("\u0410\u043B\u043C\u0430"), 4, out, sizeof out,
                                      nullptr, nullptr);
    EXPECT_EQ(std::vector<unsigned char>(out, out + n),
              (std::vector<unsigned char>{0xC0, 0xEB, 0xEC, 0xE0}));
}
