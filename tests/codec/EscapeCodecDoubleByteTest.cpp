// The codec under the Japanese ANSI code page 932 (the test runs with LC_ALL=ja_JP.UTF-8).
#include "codec/EscapeCodec.h"

#include "platform/CodePage.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

TEST(EscapeCodec932, CharactersTakeOneOrTwoBytesAndTheLimitCountsBytes) {
    ASSERT_EQ(GetACP(), 932u) << "run with LC_ALL=ja_JP.UTF-8";
    int length = -1;
    const BYTE* payload = UnescapeForSend(CString(_T("\u65E5\u672C\\r\uFF71")), &length);
    ASSERT_NE(payload, nullptr);
    const std::vector<BYTE> expected = {0x93, 0xFA, 0x96, 0x7B, 0x0D, 0xB1};
    EXPECT_EQ(std::vector<BYTE>(payload, payload + length), expected);

    // 127 two-byte characters and one letter fill 255 bytes; one more character does not fit.
    std::basic_string<TCHAR> text(127, static_cast<TCHAR>(0x65E5));
    text += 'a';
    ASSERT_NE(UnescapeForSend(CString(text.c_str()), &length), nullptr);
    EXPECT_EQ(length, 255);
    text += static_cast<TCHAR>(0x65E5);
    EXPECT_EQ(UnescapeForSend(CString(text.c_str()), &length), nullptr);
    EXPECT_EQ(length, 0);
}

TEST(EscapeCodec932, NamesDecodeInTheThreadCodePage) {
    ASSERT_EQ(GetACP(), 932u);
    const CString name("\x93\xFA\x96\x7B");
    EXPECT_TRUE(name == _T("\u65E5\u672C"));
}
