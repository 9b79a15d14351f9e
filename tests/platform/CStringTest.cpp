/*
 * Checks CString in two main areas: formatting, against literal results and against the C
 * library's own printf, and storage shared between copies. The sharing tests follow a log text
 * that grows while snapshots of it are held: a snapshot keeps its length and characters, is
 * recognised as a prefix of the grown text, and gets its own characters once it is changed. The
 * tests build their own strings; the process locale is the one state that reaches beyond a test,
 * and the test that changes it sets it to "C" again.
 */
#include "platform/CString.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

namespace {
std::string Narrow(const CString& s) {
    std::string out;
    for (int i = 0; i < s.GetLength(); ++i) {
        out.push_back(static_cast<char>(s[i]));
    }
    return out;
}
} // namespace

TEST(CString, FormatFollowsTheCConventions) {
    struct Row {
        const char* expected;
        CString got;
    };
    auto f = [](const TCHAR* format, auto... args) {
        CString s;
        s.Format(format, args...);
        return s;
    };
    // Handed to Format as a CString object where %s is expected, next to plain literals.
    const CString name(_T("unit7"));
    // Some rows are easy to misjudge: %u of -1 wraps to 4294967295, %05d counts the minus sign in
    // its width and gives -0042, and %.0f rounds the tie 2.5 to the even 2 but 2.51 to 3.
    const Row rows[] = {
        {"-5", f(_T("%d"), -5)},
        {"4294967295", f(_T("%u"), 0xFFFFFFFFu)},
        {"4294967295", f(_T("%u"), -1)},
        {"ver: 4294967.295", f(_T("ver: %.3lf"), 4294967295u / 1000.0)},
        {"ver: 1.060", f(_T("ver: %.3lf"), 1060 / 1000.0)},
        {"ver: 0.005", f(_T("ver: %.3lf"), 5 / 1000.0)},
        {"[  3.1]", f(_T("[%5.1f]"), 3.14159)},
        {"[-4  ]", f(_T("[%-4d]"), -4)},
        {"-0042", f(_T("%05d"), -42)},
        {"ff 0XFF 17", f(_T("%x %#X %o"), 255, 255, 15)},
        {"+7  7", f(_T("%+d % d"), 7, 7)},
        {"1.234568e+04 1e-05 0.0001", f(_T("%e %g %g"), 12345.678, 1e-5, 1e-4)},
        {"2 3", f(_T("%.0f %.0f"), 2.5, 2.51)},
        {"unit7 (TCP), 1280", f(_T("%s (%s), %s"), name, _T("TCP"), _T("1280"))},
        {"x% [ab]", f(_T("%c%% [%.2s]"), _T('x'), _T("abc"))},
        {"[   42]", f(_T("[%*d]"), 5, 42)},
        {"12345678901", f(_T("%lld"), 12345678901LL)},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(Narrow(row.got), row.expected);
    }
}

// Every floating conversion agrees with the C library's printf, long ones included.
TEST(CString, FloatingFormatsAgreeWithPrintf) {
    const char* formats[] = {"%f",     "%.0f",     "%#.0f",   "%.400f", "%.100f", "%.1200f",
                             "%e",     "%.0e",     "%#.0e",   "%.900e", "%E",     "%g",
                             "%G",     "%#g",      "%.0g",    "%#.3g",  "%.17g",  "%.900g",
                             "%#.30g", "%+012.3f", "%-9.2e|", "% .4g",  "%012g",  "%F"};
    // Chosen for the edges: the sign of -0.0, the smallest and largest doubles, and the points
    // where %g changes style. With its default precision 100000 stays plain and 1000000 becomes
    // 1e+06, while 0.0001 stays plain and 0.00001 becomes 1e-05.
    const double values[] = {0.0,       -0.0,    1.0,     -1.5,     0.5,
                             2.5,       1e300,   1e-300,  123456.0, 100000.0,
                             1000000.0, 0.0001,  0.00001, 5e-324,   1.7976931348623157e308,
                             9.9999995, 3.14159, -2.5e-7, 0.1};
    for (const char* format : formats) {
        std::basic_string<TCHAR> wide(format, format + std::strlen(format));
        for (double value : values) {
            SCOPED_TRACE(std::string(format) + " of " + std::to_string(value));
            // Large enough for the longest case: the largest double has 309 digits before the
            // point, so %.1200f needs 309 + 1 + 1200 = 1510 characters.
            std::vector<char> expected(2048);
            std::snprintf(expected.data(), expected.size(), format, value);
            CString s;
            s.Format(wide.c_str(), value);
            EXPECT_EQ(Narrow(s), std::string(expected.data()));
        }
    }
}

TEST(CString, FormatRefusesCountsBeyondAnInt) {
    // Both counts are beyond INT_MAX (2147483647 is the last that fits), and a refused format must
    // leave the target's old text in place.
    CString s(_T("kept"));
    EXPECT_THROW(s.Format(_T("%99999999999d"), 1), std::invalid_argument);
    EXPECT_THROW(s.Format(_T("%.2147483648f"), 1.0), std::invalid_argument);
    EXPECT_TRUE(s == _T("kept"));
    s.Format(_T("[%.*d]"), -3, 7); // a negative precision is none
    EXPECT_TRUE(s == _T("[7]"));
    s.Format(_T("%.40d"), 5);
    EXPECT_EQ(Narrow(s), std::string(39, '0') + "5");
}

TEST(CString, FormatIgnoresTheProcessLocale) {
    // Any locale with a decimal comma will do; the test needs at least one installed.
    const char* comma[] = {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8", "de_DE"};
    const char* chosen = nullptr;
    for (const char* name : comma) {
        // setlocale returns null and changes nothing for a locale that isn't installed, so the
        // first success is the one in force.
        if (std::setlocale(LC_ALL, name) != nullptr) {
            chosen = name;
            break;
        }
    }
    if (chosen == nullptr) {
        GTEST_SKIP() << "no locale with a decimal comma is installed";
    }
    CString s;
    s.Format(_T("%.3f %d"), 1.5, 1234567);
    // Reset before the check, so that neither a failure nor a later test runs under the comma
    // locale.
    std::setlocale(LC_ALL, "C");
    EXPECT_EQ(Narrow(s), "1.500 1234567");
}

TEST(CString, CopiesShareAndGrowingTheOriginalLeavesThemTheirPrefix) {
    CString log(_T("first\r\n"));
    const CString snapshot = log;
    log += _T("second\r\n");
    EXPECT_TRUE(snapshot == _T("first\r\n"));
    EXPECT_TRUE(snapshot.IsSharedPrefixOf(log));
    // The relation goes one way: the longer text is no prefix of the shorter one.
    EXPECT_FALSE(log.IsSharedPrefixOf(snapshot));
    EXPECT_TRUE(log == _T("first\r\nsecond\r\n"));

    // A prefix that grows on its own gets its own characters.
    CString branch = snapshot;
    branch += _T("other");
    EXPECT_TRUE(branch == _T("first\r\nother"));
    EXPECT_TRUE(log == _T("first\r\nsecond\r\n"));
    EXPECT_FALSE(branch.IsSharedPrefixOf(log));

    // The prefix reads back terminated.
    EXPECT_EQ(std::char_traits<TCHAR>::length(snapshot.GetString()), 7u);

    // Changing a character never shows through a copy.
    CString copy = log;
    copy.SetAt(0, 'F');
    EXPECT_EQ(log[0], 'f');
    EXPECT_EQ(copy[0], 'F');

    // An equal text made separately is not a shared prefix.
    EXPECT_FALSE(CString(_T("first")).IsSharedPrefixOf(log));
    EXPECT_TRUE(CString().IsSharedPrefixOf(log));
}

TEST(CString, AppendingItselfAndEditing) {
    CString s(_T("ab"));
    // The source is the string's own storage, which may have to move while it grows.
    s += s;
    EXPECT_TRUE(s == _T("abab"));
    EXPECT_TRUE(s.Left(3) == _T("aba"));
    EXPECT_TRUE(s.Mid(1, 2) == _T("ba"));
    s.AppendChar('!');
    EXPECT_EQ(s.GetLength(), 5);
    s.Empty();
    EXPECT_TRUE(s.IsEmpty());
    // An emptied string must still hand out a readable, terminated text.
    EXPECT_EQ(s.GetString()[0], 0);
    EXPECT_EQ(CString(_T("b")).Compare(_T("a")), 1);
}

TEST(CString, ALongTextGrowsPastAMegabyteAndKeepsItsCopiesIntact) {
    CString log;
    CString early;
    const CString line(_T("0123456789012345678901234567890123456789\r\n"));
    for (int i = 0; i < 40000; ++i) { // 3.4 MB of characters
        log += line;
        // The copy is taken after the append, so at i = 10000 it holds 10001 lines of 42
        // characters.
        if (i == 10000) {
            early = log;
        }
    }
    EXPECT_EQ(log.GetLength(), 40000 * 42);
    EXPECT_EQ(early.GetLength(), 10001 * 42);
    EXPECT_TRUE(early.IsSharedPrefixOf(log));
    EXPECT_EQ(log[40000 * 42 - 1], '\n');
    // The last two characters are the line break, so the third from the end is the line's last
    // digit.
    EXPECT_EQ(early[10001 * 42 - 3], '9');
    EXPECT_EQ(log.GetString()[log.GetLength()], 0);
    // The copy detaches to give itself a terminator; the log stays as it is.
    EXPECT_EQ(early.GetString()[early.GetLength()], 0);
    EXPECT_EQ(log.GetLength(), 40000 * 42);
}
