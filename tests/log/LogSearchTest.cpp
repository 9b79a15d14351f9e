// Find and Filter without a window: the matcher as a table of cases, the filter as a table of
// messages, a filtered stored log against the lines it must show, and find over a real store
// (read back from its files and from memory) as a table of searches.
#include "codec/EscapeCodec.h"
#include "log/LogFilter.h"
#include "log/LogFind.h"
#include "log/LogStore.h"
#include "log/StoredLog.h"
#include "log/TextMatcher.h"
#include "tests/support/TempFolder.h"
#include "transport/TerminalDatagram.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Each byte goes through unsigned char first: where char is signed, 0xC4 would otherwise widen to
// a negative value instead of the letter's own code, and the case-folding rows would compare the
// wrong character.
CString Latin1(const std::string& text) {
    CString out;
    for (const char c : text) {
        out.AppendChar(static_cast<TCHAR>(static_cast<unsigned char>(c)));
    }
    return out;
}

// The way back from Latin1, for comparing and printing. It keeps the low byte of each character,
// so a character above 0xFF would change silently; the tests compare plain ASCII text through it.
std::string Ascii(std::basic_string_view<TCHAR> text) {
    std::string out;
    for (const TCHAR c : text) {
        out += static_cast<char>(c);
    }
    return out;
}

// Microseconds: adding 1'500'000 to it shows as "+1.5" in the view of the time since the first
// message.
constexpr std::int64_t kSearchWhen = 1'700'000'000'123'456;
constexpr std::uint32_t kSearchDevice = (10u << 24) | (77u << 16) | 21u;

// Builds a datagram as the log keeps it: TERMINAL_HEADER_SIZE zero bytes, then the payload. The
// header must be there even when empty, since whoever shows the text skips that many bytes first.
pelko_log::LogRecord Message(const std::string& payload, std::uint32_t address = kSearchDevice,
                             std::uint16_t port = 3860, bool outgoing = false,
                             std::int64_t time = kSearchWhen) {
    pelko_log::LogRecord record;
    record.timeMicros = time;
    record.remoteAddress = address;
    record.remotePort = port;
    record.outgoing = outgoing;
    record.datagram.assign(TERMINAL_HEADER_SIZE, 0);
    record.datagram.insert(record.datagram.end(), payload.begin(), payload.end());
    return record;
}

// The defaults ask for a case-blind literal that shows what matches, from any sender, both ways.
// The pattern's whole-word flag is not set here and keeps its default.
LogFilterSpec Spec(const char* text, bool regex = false, bool matchCase = false, bool hide = false,
                   const char* sender = "", FilterDirection direction = FilterDirection::Both) {
    LogFilterSpec spec;
    spec.pattern.text = Latin1(text);
    spec.pattern.regex = regex;
    spec.pattern.matchCase = matchCase;
    spec.hide = hide;
    spec.sender = Latin1(sender);
    spec.direction = direction;
    return spec;
}

// Unavailable() gives the reason there is no engine, so an empty text means that there is one.
// Tests that need regular expressions ask this first, because a system without an engine is a
// supported case.
bool RegexAvailable() {
    return CRegularExpression::Unavailable().IsEmpty();
}

} // namespace

TEST(TextMatcher, FindsAsTheSearchAsks) {
    struct Case {
        const char* name;
        const char* text;
        bool matchCase;
        bool wholeWord;
        // Positions count characters of the line as shown, where an escape is a backslash and a
        // letter: in "ok\\r\\n" the match covers characters 2 to 5, so its end is 6.
        std::string line;
        int start; // -1: no match
        // One past the last matched character: "temp" in "a temp b" starts at 2 and ends at 6.
        int end;
    };
    const Case cases[] = {
        {"case-blind by default", "TEMP", false, false, "a temp b", 2, 6},
        {"case kept when asked", "TEMP", true, false, "a temp b", -1, 0},
        {"Latin-1 letters fold too", "\xC4rger", false, false, "kein \xE4rger", 5, 10},
        {"whole word: a word alone", "on", false, true, "one on", 4, 6},
        {"whole word: not inside one", "on", false, true, "one done", -1, 0},
        {"whole word ends at punctuation", "rpm", false, true, "rpm:1200", 0, 3},
        {"an escaped control byte is text as shown", "\\r\\n", false, false, "ok\\r\\n", 2, 6},
        {"an empty text matches nothing", "", false, false, "abc", -1, 0},
    };
    for (const Case& c : cases) {
        CTextMatcher matcher;
        CString error;
        int offset = 0;
        // An empty text has to be accepted here too; that it then matches nothing is checked
        // below, as for the other rows without a match.
        ASSERT_TRUE(matcher.Set({Latin1(c.text), false, c.matchCase, c.wholeWord}, error, offset))
            << c.name;
        const CString line = Latin1(c.line);
        const std::optional<MatchSpan> span = matcher.Next(line.View());
        if (c.start < 0) {
            EXPECT_FALSE(span) << c.name;
            continue;
        }
        // ASSERT and not EXPECT, as the lines after it read through the optional.
        ASSERT_TRUE(span) << c.name;
        EXPECT_EQ(span->start, static_cast<std::size_t>(c.start)) << c.name;
        EXPECT_EQ(span->end, static_cast<std::size_t>(c.end)) << c.name;
    }
    // Going up: the last match before a point.
    CTextMatcher matcher;
    CString error;
    int offset = 0;
    ASSERT_TRUE(matcher.Set({Latin1("ab")}, error, offset));
    const CString line = Latin1("ab ab ab");
    // "ab" stands at 0, 3 and 6. A match that starts at the point itself does not count, so going
    // up from 6 gives 3. A point past the line's end is allowed and gives the last match, and
    // nothing lies before 0.
    EXPECT_EQ(matcher.Last(line.View(), 6)->start, 3u);
    EXPECT_EQ(matcher.Last(line.View(), 100)->start, 6u);
    EXPECT_FALSE(matcher.Last(line.View(), 0));
}

TEST(TextMatcher, RegularExpressionsAreTheSystemsAndStopWhenTheyRunAway) {
    CTextMatcher matcher;
    CString error;
    int offset = 0;
    if (!RegexAvailable()) {
        // No engine: refused with the reason, never taken for a literal.
        EXPECT_FALSE(matcher.Set({Latin1("a+"), true}, error, offset));
        EXPECT_FALSE(error.IsEmpty());
        GTEST_SKIP() << "the system has no regular expression engine";
    }
    // The literal part is in lower case and the text in capitals, so this covers case-blindness
    // for expressions as well. "temp x" fails because a colon or an equals sign is required after
    // the name.
    ASSERT_TRUE(matcher.Set({Latin1("temp(erature)? *[:=] *-?[0-9]+"), true}, error, offset));
    EXPECT_TRUE(matcher.Matches(Latin1("TEMPERATURE: -12").View()));
    EXPECT_FALSE(matcher.Matches(Latin1("temp x").View()));
    ASSERT_TRUE(matcher.Set({Latin1("^A"), true, true}, error, offset));
    EXPECT_FALSE(matcher.Matches(Latin1("abc").View()));

    // A bad pattern: the engine's reason and where.
    EXPECT_FALSE(matcher.Set({Latin1("ok(unclosed"), true}, error, offset));
    EXPECT_EQ(Ascii(error.View()), "U_REGEX_MISMATCHED_PAREN");
    // The pattern is 11 characters long, so the offset points at its end, where the closing
    // parenthesis was still awaited, and not at the one that was opened.
    EXPECT_EQ(offset, 11);

    // Catastrophic backtracking stops at the engine's limit, reported.
    ASSERT_TRUE(matcher.Set({Latin1("(a|aa)+$"), true}, error, offset));
    const auto started = std::chrono::steady_clock::now();
    // A run of 64 letters can be split into ones and twos in a number of ways that grows
    // exponentially, and the "!" makes each of them fail at "$". No match and TimedOut() together
    // tell giving up from an honest no.
    EXPECT_FALSE(matcher.Matches(Latin1(std::string(64, 'a') + "!").View()));
    EXPECT_TRUE(matcher.TimedOut());
    // A wide bound, there to catch a search without a limit and not to measure speed on a slow
    // machine.
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(30));
}

TEST(LogFilter, PassesTheMessagesItAsksFor) {
    const auto other = kSearchDevice + 1;
    // The cases name these by index, so a message added in the middle shifts every expected
    // string.
    const pelko_log::LogRecord messages[] = {
        Message("temp 21.5\r\n"),                    // 0
        Message("rpm:1200"),                         // 1
        Message("temp 22.0", other, 4000),           // 2
        Message("TEMP?", kSearchDevice, 3860, true), // 3, sent
        Message("hum 40", other, 3860),              // 4
    };
    struct Case {
        const char* name;
        LogFilterSpec spec;
        bool needsRegex;
        std::string passing; // indexes of the messages that pass
    };
    const Case cases[] = {
        {"a text, either case", Spec("temp"), false, "023"},
        {"the case typed", Spec("temp", false, true), false, "02"},
        {"control bytes as shown", Spec("\\r\\n"), false, "0"},
        {"hiding", Spec("temp", false, false, true), false, "14"},
        {"a sender", Spec("", false, false, false, "10.77.0.22"), false, "24"},
        {"a sender and port", Spec("", false, false, false, "10.77.0.22:4000"), false, "2"},
        {"received only", Spec("", false, false, false, "", FilterDirection::Received), false,
         "0124"},
        {"sent only", Spec("", false, false, false, "", FilterDirection::Sent), false, "3"},
        {"text, sender and direction together",
         Spec("temp", false, false, false, "10.77.0.21", FilterDirection::Received), false, "0"},
        {"hiding from one sender", Spec("temp", false, false, true, "10.77.0.22"), false, "4"},
        {"a regular expression", Spec("^[a-z]+ [0-9]+$", true), true, "4"},
        {"a regular expression hiding", Spec("[0-9]", true, false, true), true, "3"},
    };
    for (const Case& c : cases) {
        // Skips the row and not the test, so the literal cases still run where there is no engine.
        if (c.needsRegex && !RegexAvailable()) {
            continue;
        }
        CLogFilter filter;
        CString error;
        int offset = 0;
        ASSERT_TRUE(filter.Set(c.spec, error, offset)) << c.name << ": " << Ascii(error.View());
        std::string passing;
        for (std::size_t i = 0; i < std::size(messages); ++i) {
            if (filter.Passes(messages[i])) {
                // One digit for each index, which holds for up to ten messages.
                passing += static_cast<char>('0' + i);
            }
        }
        EXPECT_EQ(passing, c.passing) << c.name;
    }
    CLogFilter filter;
    CString error;
    int offset = 0;
    // One bad form each: too few numbers, a number above 255, a name instead of an address, port
    // 0, and a port above 65535. Set must refuse them rather than filter by something else.
    for (const char* bad : {"10.77.0", "10.77.0.300", "host", "10.0.0.1:0", "10.0.0.1:70000"}) {
        EXPECT_FALSE(filter.Set(Spec("", false, false, false, bad), error, offset)) << bad;
    }
    ASSERT_TRUE(filter.Set(Spec("temp", false, false, true, "10.0.0.1", FilterDirection::Sent),
                           error, offset));
    EXPECT_EQ(Ascii(filter.Describe().View()), "filter hiding \"temp\", from 10.0.0.1, sent only");
}

namespace {

// A real store in a folder of its own, with a copy of what was added. As long as a test opens its
// log before adding, records[i] is the log's record i, which lets tests work out the expected
// lines without asking the log.
class SearchTest : public ::testing::Test {
protected:
    void SetUp() override { log.Open(pelko_log::StoreOptions{m_folder.Path()}); }
    void TearDown() override { log.Close(); }

    // The log takes both forms: the payload escaped for display, without its header, and the raw
    // record from which lines can be made again. Nothing is flushed here, so a test can choose
    // what is still in memory only.
    void Add(const pelko_log::LogRecord& record) {
        records.push_back(record);
        log.Add(EscapeForDisplay(record.datagram.data() + TERMINAL_HEADER_SIZE,
                                 static_cast<int>(record.datagram.size()) - TERMINAL_HEADER_SIZE),
                record);
    }
    // Messages numbered in their text, some with a word of their own; every fifth one sent.
    void Fill(int count) {
        for (int i = 0; i < count; ++i) {
            // The tests rely on these periods. " seven" comes at 7, 1007, 2007 and so on, none of
            // them sent, since such a number leaves 2 when divided by 5. Messages are 1 ms apart,
            // so two neighbouring "seven" lines are exactly one second apart. Message 7 reads "m7
            // seven" and seven x's.
            std::string text = "m" + std::to_string(i) + (i % 1000 == 7 ? " seven" : "") +
                               std::string(static_cast<std::size_t>(i % 33), 'x');
            Add(Message(text, kSearchDevice + static_cast<std::uint32_t>(i % 3),
                        static_cast<std::uint16_t>(3860 + i % 5), i % 5 == 4,
                        kSearchWhen + std::int64_t{i} * 1000));
        }
        log.Flush();
    }
    // SetFilter only starts the work; StepFilter goes through the stored messages in slices of 20
    // ms until it returns false. The 60 seconds stop a filter that never ends from hanging the
    // tests.
    void Filter(const LogFilterSpec& spec) {
        auto filter = std::make_unique<CLogFilter>();
        CString error;
        int offset = 0;
        ASSERT_TRUE(filter->Set(spec, error, offset));
        log.SetFilter(std::move(filter));
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (log.StepFilter(std::chrono::steady_clock::now() + std::chrono::milliseconds(20))) {
            ASSERT_LT(std::chrono::steady_clock::now(), until);
        }
    }
    std::vector<std::string> Lines() {
        std::vector<CString> lines;
        // Line numbers do not restart when old lines are dropped, so the count is the distance
        // from First() and not Lines() itself.
        log.GetLines(log.First(), static_cast<int>(log.Lines() - log.First()), lines);
        std::vector<std::string> out;
        for (const CString& line : lines) {
            out.push_back(Ascii(line.View()));
        }
        return out;
    }
    // Without a starting record the search begins at the start going down and at the end going up.
    // The deadline uses EXPECT because ASSERT's bare return does not compile in a function that
    // returns a value.
    std::optional<FoundLine> Find(const TextPattern& pattern, bool down,
                                  std::optional<std::uint64_t> from) {
        CLogFind find(log, {pattern, down, from});
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (find.Step(std::chrono::steady_clock::now() + std::chrono::milliseconds(20))) {
            EXPECT_LT(std::chrono::steady_clock::now(), until);
        }
        unreadable = find.Unreadable();
        return find.Found();
    }

    // Declared before the log, so it is destroyed after it; TearDown has closed the log by then.
    test::TempFolder m_folder{"pelko-search-test-"};
    CStoredLog log;
    std::vector<pelko_log::LogRecord> records;
    bool unreadable = false; // of the last Find
};

} // namespace

TEST_F(SearchTest, AFilteredLogShowsOnlyWhatPassesUnderEveryView) {
    // Beyond what memory holds: the filter reads most of it back from the store's files.
    Fill(130000);
    Filter(Spec("seven"));
    EXPECT_FALSE(log.FilterBuilding());
    std::vector<std::string> expected;
    for (std::size_t i = 0; i < records.size(); ++i) {
        if (i % 1000 == 7 && !records[i].outgoing) {
            expected.push_back("m" + std::to_string(i) + " seven" + std::string(i % 33, 'x'));
        }
    }
    EXPECT_EQ(Lines(), expected);
    // 7, 1007, up to 129007: 130 messages.
    EXPECT_EQ(log.FilterPassed(), 130u);
    EXPECT_NE(Ascii(log.Notice().View()).find("filter \"seven\""), std::string::npos);

    // The numbering goes both ways, under the sent view too.
    LogViews views;
    views.sent = true;
    views.sender = true;
    log.SetViews(views);
    // Still 130 with sent lines shown, as none of the "seven" messages is a sent one.
    EXPECT_EQ(log.Lines(), 130);
    for (INT_PTR line = 0; line < log.Lines(); line += 7) {
        const std::uint64_t record = log.RecordOfLine(line);
        EXPECT_EQ(record % 1000, 7u);
        EXPECT_EQ(log.LineOfRecord(record), line);
    }
    // Every block's size is what its lines add up to.
    std::vector<CString> lines;
    log.GetLines(0, 64, lines);
    INT_PTR chars = 0;
    INT_PTR longest = 0;
    ASSERT_TRUE(log.BlockSize(0, chars, longest));
    INT_PTR sum = 0;
    for (const CString& line : lines) {
        // The log counts two characters for each line beyond its text.
        sum += line.GetLength() + 2;
    }
    EXPECT_EQ(chars, sum);

    // Live: what arrives and passes is a line at once; what does not is kept, not shown.
    Add(Message("seven live"));
    Add(Message("other live"));
    // 130 and the one that passes; the records below count both arrivals, 130000 + 2.
    EXPECT_EQ(log.Lines(), 131);
    EXPECT_EQ(log.Records(), 130002u);

    // Hiding, and the filter off again.
    log.SetViews({});
    Filter(Spec("x", false, false, true));
    for (const std::string& line : Lines()) {
        EXPECT_EQ(line.find('x'), std::string::npos) << line;
    }
    log.SetFilter(nullptr);
    // Every fifth of the 130000 is sent and hidden in the default view, which leaves 104000, and
    // the two live messages were received.
    EXPECT_EQ(static_cast<std::size_t>(log.Lines()), 104002u);
}

TEST_F(SearchTest, FindGoesThroughTheLinesAsShownAndWrapsOnce) {
    Add(Message("alpha one", kSearchDevice, 3860, false, kSearchWhen));
    Add(Message("Beta two", kSearchDevice + 1, 3861, false, kSearchWhen + 1'500'000));
    Add(Message("AT+GO", kSearchDevice, 3860, true, kSearchWhen + 2'000'000));
    Add(Message("gamma\r\n", kSearchDevice, 3860, false, kSearchWhen + 3'000'000));
    log.Flush(); // the first four from the files, the rest from memory
    Add(Message("alphabet", kSearchDevice, 3860, false, kSearchWhen + 4'000'000));
    Add(Message("beta three", kSearchDevice, 3860, false, kSearchWhen + 5'000'000));

    struct Case {
        const char* name;
        LogViews views;
        const char* text;
        bool matchCase;
        bool wholeWord;
        bool down;
        // The search starts beyond this record and comes to it last, after wrapping: "alpha" as a
        // whole word, down from 0, finds record 0 again with wrapped set.
        std::optional<std::uint64_t> from;
        std::optional<std::uint64_t> record; // none: not found
        std::size_t start;
        bool wrapped;
    };
    const LogViews off;
    const LogViews sent{LogTime::Off, false, false, true};
    const LogViews sender{LogTime::Off, true};
    const LogViews hex{LogTime::Off, false, true};
    const LogViews since{LogTime::SinceFirst};
    const Case cases[] = {
        {"down from the start", off, "beta", false, false, true, std::nullopt, 1, 0, false},
        {"down from a line", off, "beta", false, false, true, 1, 5, 0, false},
        {"match case", off, "beta", true, false, true, std::nullopt, 5, 0, false},
        {"up", off, "alpha", false, false, false, 5, 4, 0, false},
        {"up wraps to the end", off, "beta", false, false, false, 1, 5, 0, true},
        {"down wraps to the start", off, "alpha", false, false, true, 4, 0, 0, true},
        {"whole word", off, "alpha", false, true, true, 0, 0, 0, true},
        {"an escaped control byte", off, "\\r", false, false, true, std::nullopt, 3, 5, false},
        {"a sent line is found only when shown", off, "AT+", false, false, true, std::nullopt,
         std::nullopt, 0, false},
        {"a sent line with its mark", sent, "Sent: AT", false, false, true, std::nullopt, 2, 0,
         false},
        {"across the columns: sender and text", sender, "3861       Beta", false, false, true,
         std::nullopt, 1, 11, false},
        {"in hex", hex, "0D 0A", false, false, true, std::nullopt, 3, 15, false},
        {"in the time since the first", since, "+1.5", false, false, true, std::nullopt, 1, 6,
         false},
        {"nothing found", off, "delta", false, false, true, 2, std::nullopt, 0, false},
    };
    for (const Case& c : cases) {
        log.SetViews(c.views);
        const std::optional<FoundLine> found =
            Find({Latin1(c.text), false, c.matchCase, c.wholeWord}, c.down, c.from);
        if (!c.record) {
            EXPECT_FALSE(found) << c.name;
            continue;
        }
        ASSERT_TRUE(found) << c.name;
        EXPECT_EQ(found->record, *c.record) << c.name;
        EXPECT_EQ(found->span.start, c.start) << c.name;
        EXPECT_EQ(found->wrapped, c.wrapped) << c.name;
    }
    // With a filter, only its lines.
    log.SetViews(off);
    Filter(Spec("a", false, false, false, "10.77.0.21"));
    EXPECT_EQ(Find({Latin1("beta")}, true, std::nullopt)->record, 5u);
}

// With Time Since Previous, sent lines hidden and a filter on, what Find finds is what the
// window's line holds, on disk and in memory.
TEST_F(SearchTest, FindTestsTheLinesTheWindowShowsUnderTimeSincePrevious) {
    Fill(130000);
    Filter(Spec("seven", false, false, false, "", FilterDirection::Both));
    log.SetViews({LogTime::SincePrevious});
    // The time runs from the line shown before, not from the message before, which would give
    // +0.001000. The first text is found at 1007, 2007, 3007 and 4007; the other two fit one line
    // each, so their later rounds wrap back to it.
    for (const char* text : {"+1.000000 m", "+0.000000 m7 ", "+1.000000 m1007"}) {
        std::optional<std::uint64_t> from;
        for (int round = 0; round < 4; ++round) {
            const std::optional<FoundLine> found = Find({Latin1(text)}, true, from);
            ASSERT_TRUE(found) << text;
            std::vector<CString> lines;
            log.GetLines(log.LineOfRecord(found->record), 1, lines);
            ASSERT_EQ(lines.size(), 1u);
            const std::string line = Ascii(lines[0].View());
            EXPECT_EQ(line.substr(found->span.start, found->span.end - found->span.start), text)
                << line;
            from = found->record;
        }
    }
}

TEST_F(SearchTest, ALineTheBudgetDroppedIsNotFound) {
    // The texts added below come to over 1,148,000 bytes, past the 1u << 20 given here, so the
    // oldest messages must go.
    log.Open(pelko_log::StoreOptions{m_folder.Path(), 1u << 20, 128u << 10});
    Add(Message("needle"));
    for (int i = 0; i < 40000; ++i) {
        Add(Message("hay " + std::to_string(i) + std::string(20, 'h')));
    }
    log.Flush();
    // Without this the test would prove nothing: the needle is record 0 and has to be gone before
    // the search.
    ASSERT_GT(log.FirstRecord(), 0u);
    EXPECT_FALSE(Find({Latin1("needle")}, true, std::nullopt));
    EXPECT_FALSE(unreadable) << "lines the budget dropped are no lines, not unread ones";
    EXPECT_FALSE(Find({Latin1("needle")}, false, std::nullopt));
    EXPECT_FALSE(unreadable);
    // The first line found is one that is there.
    const std::optional<FoundLine> first = Find({Latin1("hay")}, true, std::nullopt);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->record, log.FirstRecord());
    // The needle took record 0, so "hay 39999" is record 40000.
    EXPECT_EQ(Find({Latin1("hay 39999")}, false, std::nullopt)->record, 40000u);
}

// A file of the log's removed behind its back: Find and the filter say that lines could not be
// read, rather than that they are not there.
TEST_F(SearchTest, AFileThatCannotBeReadIsToldNotTakenForNoMatch) {
    log.Open(pelko_log::StoreOptions{m_folder.Path(), 0, 64u << 10});
    Add(Message("needle"));
    for (int i = 0; i < 10000; ++i) {
        Add(Message("hay " + std::to_string(i) + std::string(20, 'h')));
    }
    log.Flush();
    std::vector<fs::path> segments;
    for (const fs::directory_entry& entry : fs::directory_iterator(m_folder.Path())) {
        if (entry.path().extension() == ".pcap") {
            segments.push_back(entry.path());
        }
    }
    // The test takes name order for age order: the first file is the one that holds record 0, the
    // needle.
    std::sort(segments.begin(), segments.end());
    ASSERT_GT(segments.size(), 2u);

    // While all can be read, nothing is said.
    EXPECT_TRUE(Find({Latin1("needle")}, false, std::nullopt));
    EXPECT_FALSE(unreadable);
    Filter(Spec("needle"));
    EXPECT_EQ(log.FilterPassed(), 1u);
    EXPECT_FALSE(log.FilterUnreadable());
    // Taken off so that the searches below go through the whole log and not just the one line that
    // passed.
    log.SetFilter(nullptr);

    fs::remove(segments.front());
    EXPECT_FALSE(Find({Latin1("needle")}, true, std::nullopt));
    EXPECT_TRUE(unreadable) << "down";
    EXPECT_FALSE(Find({Latin1("needle")}, false, std::nullopt));
    EXPECT_TRUE(unreadable) << "up";
    // Found before the search reached the lines that cannot be read: nothing to say.
    EXPECT_EQ(Find({Latin1("hay 9999h")}, false, std::nullopt)->record, 10000u);
    EXPECT_FALSE(unreadable);
    Filter(Spec("needle"));
    EXPECT_EQ(log.FilterPassed(), 0u);
    EXPECT_TRUE(log.FilterUnreadable());
}

// The quick answer from a message's bytes never differs from the answer from its text, for
// texts that meet escapes, zero bytes, case and Latin-1 letters.
TEST(TextMatcher, TheAnswerFromTheBytesIsTheAnswerFromTheText) {
    // The letters n, r and t beside a backslash can spell an escape in plain text, the same
    // characters a real control byte is shown as. 0xC4 and 0xE4 are one letter in its two cases.
    const char alphabet[] = {'a',
                             'n',
                             'r',
                             't',
                             'N',
                             'T',
                             '\\',
                             '\t',
                             '\n',
                             '\r',
                             '\0',
                             ' ',
                             static_cast<char>(0xC4),
                             static_cast<char>(0xE4)};
    // A fixed seed, so a failure comes back on the next run with the same pattern and payload.
    std::uint32_t seed = 12345;
    const auto next = [&] {
        seed = seed * 1664525u + 1013904223u;
        // The low bits of such a generator repeat after short periods, so they are dropped before
        // the remainder is taken.
        return seed >> 8;
    };
    const auto draw = [&](std::size_t length) {
        std::string text;
        for (std::size_t i = 0; i < length; ++i) {
            text += alphabet[next() % sizeof alphabet];
        }
        return text;
    };
    int decided = 0;
    for (int round = 0; round < 20000; ++round) {
        // Patterns of 1 to 3 bytes and payloads of 0 to 11: short enough to match often, and the
        // empty payload is among them.
        const std::string pattern = draw(1 + next() % 3);
        const std::string payload = draw(next() % 12);
        for (const bool matchCase : {false, true}) {
            CTextMatcher matcher;
            CString error;
            int offset = 0;
            ASSERT_TRUE(matcher.Set({Latin1(pattern), false, matchCase}, error, offset));
            std::basic_string<TCHAR> shown;
            AppendDisplayText(reinterpret_cast<const BYTE*>(payload.data()), payload.size(), shown);
            const bool matches = matcher.Matches(shown);
            const auto quick = matcher.QuickMatch(
                reinterpret_cast<const std::uint8_t*>(payload.data()), payload.size());
            // Unsure is always an allowed answer, and the caller then goes by the text. Only a
            // definite Yes or No has to agree with it.
            if (quick != CTextMatcher::Quick::Unsure) {
                ++decided;
                ASSERT_EQ(quick == CTextMatcher::Quick::Yes, matches)
                    << "pattern of " << pattern.size() << " bytes, payload " << payload.size();
            }
        }
    }
    // Of 40000 questions, two for each round, more than a quarter must be decided; a matcher that
    // answered Unsure each time would pass the loop without being tested.
    EXPECT_GT(decided, 10000) << "the bytes tell most cases";
}

TEST(LogFilter, ACopyStopsARunawayPatternAndAnEmptyPatternIsNoPattern) {
    if (!RegexAvailable()) {
        GTEST_SKIP() << "the system has no regular expression engine";
    }
    CLogFilter filter;
    CString error;
    int offset = 0;
    ASSERT_TRUE(filter.Set(Spec("(a|aa)+$", true), error, offset));
    // The copy a reading thread uses has the engine's time limit too.
    CLogFilter copy = filter.Clone();
    const auto started = std::chrono::steady_clock::now();
    EXPECT_FALSE(copy.Passes(Message(std::string(64, 'a') + "!")));
    EXPECT_TRUE(copy.TimedOut());
    // "aaa" fits the pattern, so a refusal here can only come from the copy remembering that it
    // ran out of time.
    EXPECT_FALSE(copy.Passes(Message("aaa")))
        << "a pattern that ran away matches nothing more, at no cost";
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(30));

    // "Regular expression" left ticked with no text: the sender alone filters.
    ASSERT_TRUE(filter.Set(Spec("", true, false, false, "10.77.0.21"), error, offset))
        << Ascii(error.View());
    EXPECT_TRUE(filter.Passes(Message("anything")));
}
