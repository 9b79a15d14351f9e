// The codec under the Western European ANSI code page 1252 (the test runs with LC_ALL=C).
#include "codec/EscapeCodec.h"

#include "platform/CodePage.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

#include <string>
#include <vector>

namespace {

using Bytes = std::vector<BYTE>;

// Copies the payload into a vector, so each result can be compared by value after the codec is
// called again. A null return records a failure before the empty vector comes back, so a row that
// expects no bytes cannot pass on a refusal.
Bytes Unescape(const CString& text) {
    int length = -1;
    const BYTE* payload = UnescapeForSend(text, &length);
    if (payload == nullptr) {
        ADD_FAILURE() << "conversion refused";
        return {};
    }
    // The closing zero lies just past the counted bytes and is not part of length.
    EXPECT_EQ(payload[length], 0) << "payload ends in a zero byte";
    return Bytes(payload, payload + length);
}

// Returns a copy, because EscapeForDisplay hands back a reference to a string that its next call
// overwrites.
CString Display(const Bytes& bytes) {
    return EscapeForDisplay(bytes.data(), static_cast<int>(bytes.size()));
}

class EscapeCodec1252 : public ::testing::Test {
protected:
    // A fatal failure here keeps the test body from running, since expected bytes such as 0x80 for
    // the euro sign hold only under code page 1252.
    void SetUp() override { ASSERT_EQ(GetACP(), 1252u) << "run with LC_ALL=C"; }
};

} // namespace

TEST_F(EscapeCodec1252, UnescapeTable) {
    struct Row {
        const char* name;
        const TCHAR* typed;
        Bytes payload;
    };
    // Escapes are taken from left to right, and a backslash pair is used up as one. Typed \\\n
    // gives 0x5C for the pair, then 0x0A, while \\n gives 0x5C and a plain n. A backslash before
    // any other character stays, along with that character.
    const Row rows[] = {
        {"empty", _T(""), {}},
        {"lone backslash", _T("\\"), {0x5C}},
        {"backslash at the end", _T("a\\"), {0x61, 0x5C}},
        {"pair then n", _T("\\\\n"), {0x5C, 0x6E}},
        {"pair then escape", _T("\\\\\\n"), {0x5C, 0x0A}},
        {"upper N R T", _T("\\N\\R\\T"), {0x0A, 0x0D, 0x09}},
        {"lower n r t", _T("\\n\\r\\t"), {0x0A, 0x0D, 0x09}},
        {"no escape x 0 space", _T("\\x\\0\\ "), {0x5C, 0x78, 0x5C, 0x30, 0x5C, 0x20}},
        {"command line", _T("A\\r\\n"), {0x41, 0x0D, 0x0A}},
        {"e acute", _T("\u00E9"), {0xE9}},
        {"euro sign", _T("\u20AC"), {0x80}},
        {"Chinese character", _T("\u4E2D"), {0x3F}},
        {"e and combining acute", _T("e\u0301"), {0xE9}},
        {"A macron best fit", _T("\u0100"), {0x41}},
        {"quotes travel as typed", _T("\"q\""), {0x22, 0x71, 0x22}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(Unescape(row.typed), row.payload);
    }
}

// Empty text is a success of length 0 with a non-null pointer; null is kept for refusal.
TEST_F(EscapeCodec1252, EmptyTextLeavesAZeroFirstByte) {
    int length = -1;
    const BYTE* payload = UnescapeForSend(CString(_T("")), &length);
    ASSERT_NE(payload, nullptr);
    EXPECT_EQ(length, 0);
    EXPECT_EQ(payload[0], 0);
}

TEST_F(EscapeCodec1252, At255BytesTheLineIsWholeAndOneMoreIsRefused) {
    const std::basic_string<TCHAR> full(255, 'a');
    int length = -1;
    const BYTE* payload = UnescapeForSend(CString(full.c_str()), &length);
    ASSERT_NE(payload, nullptr);
    EXPECT_EQ(length, 255);
    EXPECT_EQ(payload[254], 'a');
    EXPECT_EQ(payload[255], 0);

    // Escapes shrink the text: 254 letters and \n are 255 bytes.
    const std::basic_string<TCHAR> escaped = std::basic_string<TCHAR>(254, 'b') + _T("\\n");
    // The limit applies to the converted bytes: 256 typed characters pass here because the last
    // two become one byte.
    ASSERT_NE(UnescapeForSend(CString(escaped.c_str()), &length), nullptr);
    EXPECT_EQ(length, 255);

    struct Row {
        const char* name;
        std::basic_string<TCHAR> typed;
    };
    // The second row is 257 typed characters but 256 bytes, one over the limit.
    const Row tooLong[] = {
        {"256 letters", std::basic_string<TCHAR>(256, 'c')},
        {"255 letters and an escape", std::basic_string<TCHAR>(255, 'd') + _T("\\r")},
        {"a very long line", std::basic_string<TCHAR>(100000, 'e')},
    };
    for (const Row& row : tooLong) {
        SCOPED_TRACE(row.name);
        // Reset for each row, so that the 0 expected below must have been written by the refusing
        // call.
        length = -1;
        EXPECT_EQ(UnescapeForSend(CString(row.typed.c_str()), &length), nullptr);
        EXPECT_EQ(length, 0);
    }
}

TEST_F(EscapeCodec1252, DisplayTable) {
    struct Row {
        const char* name;
        Bytes payload;
        const TCHAR* shown;
    };
    // Bytes from 0x80 up widen to the code point of the same value, not through the ANSI page:
    // 0x80 shows as U+0080, although a typed euro sign is sent as 0x80.
    const Row rows[] = {
        {"zero byte dropped", {0x41, 0x00, 0x42}, _T("AB")},
        {"zero bytes only", {0x00, 0x00, 0x00}, _T("")},
        {"escaped controls", {0x09, 0x0A, 0x0D, 0x5C}, _T("\\t\\n\\r\\\\")},
        {"h i CR LF", {0x68, 0x69, 0x0D, 0x0A}, _T("hi\\r\\n")},
        {"Latin-1 not ANSI", {0xE9, 0x80}, _T("\u00E9\u0080")},
        {"other controls pass", {0x01, 0x0B, 0x1F, 0x7F}, _T("\u0001\u000B\u001F\u007F")},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_TRUE(Display(row.payload) == row.shown);
    }
    // A count of zero or less gives empty text even with a readable byte behind the pointer.
    const BYTE one = 'x';
    EXPECT_TRUE(EscapeForDisplay(&one, 0).IsEmpty());
    EXPECT_TRUE(EscapeForDisplay(&one, -5).IsEmpty());
}

TEST_F(EscapeCodec1252, SecondDisplayReplacesTheFirstInTheSameString) {
    const BYTE first[] = {'o', 'n', 'e'};
    const BYTE second[] = {'2'};
    const CString& a = EscapeForDisplay(first, 3);
    const CString& b = EscapeForDisplay(second, 1);
    // Comparing addresses shows that both results are one string, so after the second call the
    // first reference reads "2" too. A caller that needs both must copy the first.
    EXPECT_EQ(&a, &b);
    EXPECT_TRUE(b == _T("2"));
}

TEST_F(EscapeCodec1252, DisplayFormTypedBackGivesTheSameBytes) {
    Bytes all;
    // Zero is left out because the display drops it, so it could not come back.
    for (int b = 0x20; b <= 0x7E; ++b) {
        all.push_back(static_cast<BYTE>(b));
    }
    all.insert(all.end(), {'\t', '\n', '\r', '\\', '\\', 'n'});
    // In slices that fit one line.
    for (size_t start = 0; start < all.size(); start += 100) {
        const Bytes slice(all.begin() + static_cast<long>(start),
                          all.begin() + static_cast<long>(std::min(all.size(), start + 100)));
        const CString shown = Display(slice);
        // A byte shows as two characters at most, a backslash and a letter or a second backslash.
        EXPECT_LE(shown.GetLength(), 2 * static_cast<int>(slice.size()));
        EXPECT_EQ(Unescape(shown), slice);
    }
}

// The length the index sums, counted eight bytes at a time, is the text's, for any bytes at any
// alignment; escapes and zero bytes are drawn often.
TEST_F(EscapeCodec1252, DisplayLengthIsTheDisplayTextsLength) {
    // The fixed seed repeats the same sequence on every run, so a reported round can be
    // reproduced.
    std::mt19937 random(7);
    // Zero adds nothing to the display length and the next four bytes add two each; the rest add
    // one.
    const BYTE often[] = {0, '\t', '\n', '\r', '\\', 0x80, 0xFF, 'a'};
    // The furthest byte used is bounded by start 8 plus length 69, which is 77.
    std::vector<BYTE> bytes(80);
    for (int round = 0; round < 20000; ++round) {
        const std::size_t length = random() % 70;
        // Starts 0 to 8 cover every offset within an eight-byte word.
        const std::size_t start = random() % 9;
        for (std::size_t i = 0; i < start + length; ++i) {
            bytes[i] =
                random() % 2 == 0 ? often[random() % sizeof often] : static_cast<BYTE>(random());
        }
        std::basic_string<TCHAR> text;
        AppendDisplayText(bytes.data() + start, length, text);
        ASSERT_EQ(DisplayLength(bytes.data() + start, length), text.size()) << round;
    }
}
