// Records to lines under every view: the columns as a table of cases, and the stored log's
// lines, numbering and per-block sizes checked against the lines themselves over a real store.
#include "codec/EscapeCodec.h"
#include "log/LogExport.h"
#include "log/LogFormatter.h"
#include "log/LogRecording.h"
#include "log/LogStore.h"
#include "log/StoredLog.h"
#include "transport/TerminalDatagram.h"

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#ifndef _WIN32
#include <csignal>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace fs = std::filesystem;

namespace {

std::string Narrow(const CString& text) {
    std::string out;
    for (INT_PTR i = 0; i < text.GetLength(); ++i) {
        out += static_cast<char>(text[i]);
    }
    return out;
}

std::vector<std::uint8_t> Bytes(const std::string& text) {
    return std::vector<std::uint8_t>(text.begin(), text.end());
}

// 2023-11-14 22:13:20.123456 UTC; the tests run with TZ=UTC.
constexpr std::int64_t kWhen = 1'700'000'000'123'456;
constexpr std::uint32_t kDevice = (10u << 24) | (77u << 16) | 21u;

struct Case {
    const char* name;
    LogViews views;
    bool outgoing;
    std::string payload;
    std::int64_t reference;
    std::string line;
};

} // namespace

TEST(LogViews, EachViewPutsItsColumnBeforeTheText) {
    const LogViews off;
    const LogViews ofDay{LogTime::OfDay};
    const LogViews first{LogTime::SinceFirst};
    const LogViews previous{LogTime::SincePrevious};
    const LogViews sender{LogTime::Off, true};
    const LogViews hex{LogTime::Off, false, true};
    const LogViews all{LogTime::OfDay, true, true, true};
    const Case cases[] = {
        {"all off: the text alone", off, false, "hello", 0, "hello"},
        {"a sent line is marked", off, true, "AT", 0, "Sent: AT"},
        {"time of day, milliseconds cut, not rounded", ofDay, false, "x", 0, "22:13:20.123 x"},
        {"since the first message", first, false, "x", kWhen - 1'500'000, "      +1.500000 x"},
        {"since the previous, microseconds", previous, false, "x", kWhen - 123,
         "      +0.000123 x"},
        {"a clock set back", previous, false, "x", kWhen + 2'000'001, "      -2.000001 x"},
        {"a span too long for the column is clamped", previous, false, "x", 0, "+9999999.999999 x"},
        {"the sender, padded to the widest address", sender, false, "x", 0,
         "10.77.0.21:3860       x"},
        {"hex bytes, control bytes as the text escapes them", hex, false, "Hi\r\n", 0,
         "48 69 0D 0A  Hi\\r\\n"},
        {"an empty payload keeps the hex column's space", hex, false, "", 0, " "},
        {"every column, on a sent line", all, true, "Z", 0,
         "22:13:20.123 10.77.0.21:3860       5A  Sent: Z"},
    };
    for (const Case& c : cases) {
        const auto payload = Bytes(c.payload);
        const LogLineFacts facts{kWhen, kDevice, 3860, c.outgoing, payload};
        // The display text, as the window shows it.
        const CString text = EscapeForDisplay(payload.data(), static_cast<int>(payload.size()));
        const CString line = FormatLogLine(c.views, facts, text, c.reference);
        EXPECT_EQ(Narrow(line), c.line) << c.name;
        // The length the per-block sums count on.
        EXPECT_EQ(static_cast<std::size_t>(line.GetLength()),
                  LogColumnsLength(c.views, payload.size(), c.outgoing) +
                      static_cast<std::size_t>(text.GetLength()))
            << c.name;
    }
}

// Find passes over a line whose bytes lack the pattern unless the pattern's first character is
// one the columns can hold: every character any column shows is among them.
TEST(LogViews, TheColumnsHoldOnlyTheCharactersTheySayTheyCan) {
    const std::vector<std::uint8_t> payload = Bytes("\xAB\xCD\xEF\x01\x9F");
    const std::array<std::uint8_t, 16> lowest{};
    std::array<std::uint8_t, 16> highest{};
    highest.fill(0xFF);
    const std::array<std::uint8_t, 16> documentation = {0x20, 0x01, 0x0d, 0xb8, 0, 0, 0,    0,
                                                        0,    0,    0,    0,    0, 0, 0xfe, 0xdc};
    struct Sender {
        std::uint32_t address;
        std::uint16_t port;
        const std::array<std::uint8_t, 16>* address6;
    };
    const Sender senders[] = {{0, 1, nullptr},          {0xFFFFFFFF, 65535, nullptr},
                              {kDevice, 3860, nullptr}, {0, 1, &lowest},
                              {0, 65535, &highest},     {0, 3860, &documentation}};
    const std::int64_t times[] = {0, kWhen, -kWhen, std::int64_t{1} << 62};
    const std::int64_t references[] = {0, kWhen, kWhen + 2'000'001};
    for (const LogTime time : {LogTime::Off, LogTime::OfDay, LogTime::SinceFirst}) {
        for (int flags = 0; flags < 16; ++flags) {
            const LogViews views{time, (flags & 1) != 0, (flags & 2) != 0, (flags & 4) != 0};
            const bool outgoing = (flags & 8) != 0;
            for (const Sender& sender : senders) {
                const std::basic_string<TCHAR> allowed =
                    LogColumnCharacters(views, outgoing, sender.address6 != nullptr);
                for (const std::int64_t when : times) {
                    for (const std::int64_t reference : references) {
                        const LogLineFacts facts{when,     sender.address, sender.port,
                                                 outgoing, payload,        sender.address6};
                        const CString line = FormatLogLine(views, facts, CString(), reference);
                        for (const TCHAR c : line.View()) {
                            ASSERT_NE(allowed.find(c), std::basic_string<TCHAR>::npos)
                                << "'" << static_cast<char>(c) << "' in \"" << Narrow(line) << "\"";
                        }
                    }
                }
            }
        }
    }
    EXPECT_TRUE(LogColumnCharacters({}, false, true).empty()) << "no column: the text alone";
}

namespace {

// A store in a folder of the test's own, gone with it.
class StoredLogTest : public ::testing::Test {
protected:
    void SetUp() override {
        const auto stamp = std::chrono::steady_clock::now().time_since_epoch().count();
        m_folder = fs::temp_directory_path() / ("pelko-views-test-" + std::to_string(stamp));
        log.Open(pelko_log::StoreOptions{m_folder});
    }
    void TearDown() override {
        log.Close();
        std::error_code error;
        fs::remove_all(m_folder, error);
    }

    // Messages of 1 to 40 bytes, every fifth one sent, a microsecond or more apart; more than
    // memory holds, so that the oldest are read back from the disk.
    void Fill(int count) {
        for (int i = 0; i < count; ++i) {
            pelko_log::LogRecord record;
            record.timeMicros = kWhen + std::int64_t{i} * 1000 + (i % 7);
            record.remoteAddress = kDevice + static_cast<std::uint32_t>(i % 3);
            record.remotePort = static_cast<std::uint16_t>(3860 + i % 5);
            record.outgoing = i % 5 == 4;
            const std::string payload =
                "m" + std::to_string(i) + std::string(static_cast<size_t>(i % 33), 'x');
            record.datagram.assign(TERMINAL_HEADER_SIZE, 0);
            record.datagram.insert(record.datagram.end(), payload.begin(), payload.end());
            records.push_back(record);
            log.Add(EscapeForDisplay(record.datagram.data() + TERMINAL_HEADER_SIZE,
                                     static_cast<int>(payload.size())),
                    record);
        }
        log.Flush();
    }
    // The lines the views must give, made from the records kept here.
    std::vector<std::string> Expected(const LogViews& views) {
        std::vector<std::string> lines;
        std::int64_t first = 0;
        std::int64_t previous = 0;
        for (const pelko_log::LogRecord& record : records) {
            if (record.outgoing && !views.sent) {
                continue;
            }
            if (lines.empty()) {
                first = previous = record.timeMicros;
            }
            const std::span<const std::uint8_t> payload(
                record.datagram.data() + TERMINAL_HEADER_SIZE,
                record.datagram.size() - TERMINAL_HEADER_SIZE);
            const LogLineFacts facts{record.timeMicros, record.remoteAddress, record.remotePort,
                                     record.outgoing, payload};
            const CString text = EscapeForDisplay(payload.data(), static_cast<int>(payload.size()));
            lines.push_back(Narrow(FormatLogLine(
                views, facts, text, views.time == LogTime::SinceFirst ? first : previous)));
            previous = record.timeMicros;
        }
        return lines;
    }

    CStoredLog log;
    std::vector<pelko_log::LogRecord> records;
    fs::path m_folder;
};

} // namespace

// Every view numbers, renders and sizes the same lines: read whole, read from any line (the
// relative time then needs the line before), sized per block without reading, and a message's
// line found again across the sent view's numbering.
TEST_F(StoredLogTest, EveryViewGivesItsLinesTheirSizesAndTheirMessages) {
    constexpr int kMessages = 130000;
    Fill(kMessages);
    const LogViews views[] = {
        {},
        {LogTime::Off, false, false, true},
        {LogTime::OfDay, true, false, false},
        {LogTime::SinceFirst, false, true, true},
        {LogTime::SincePrevious, true, true, false},
        {LogTime::SincePrevious, false, false, true},
    };
    for (const LogViews& view : views) {
        log.SetViews(view);
        const auto expected = Expected(view);
        ASSERT_EQ(log.Lines(), static_cast<INT_PTR>(expected.size()));
        std::vector<CString> lines;
        log.GetLines(0, static_cast<int>(log.End()), lines);
        ASSERT_EQ(lines.size(), expected.size() + 1) << "and the empty line after the last";
        EXPECT_TRUE(lines.back().IsEmpty());
        for (size_t i = 0; i < expected.size(); ++i) {
            ASSERT_EQ(Narrow(lines[i]), expected[i]) << "line " << i;
        }
        // From lines that start no block, at the disk's part and at memory's.
        for (INT_PTR from : {INT_PTR{70}, INT_PTR{1000}, log.Lines() - 3}) {
            std::vector<CString> some;
            log.GetLines(from, 5, some);
            ASSERT_EQ(static_cast<INT_PTR>(some.size()), std::min<INT_PTR>(5, log.End() - from));
            for (size_t i = 0; i < some.size() && static_cast<INT_PTR>(i) + from < log.Lines();
                 ++i) {
                EXPECT_EQ(Narrow(some[i]), expected[static_cast<size_t>(from) + i]) << from;
            }
        }
        for (INT_PTR block = 0; (block + 1) * kLogBlockLines <= log.Lines(); ++block) {
            INT_PTR chars = 0;
            INT_PTR longest = 0;
            ASSERT_TRUE(log.BlockSize(block, chars, longest));
            INT_PTR sum = 0;
            INT_PTR widest = 0;
            for (INT_PTR i = block * kLogBlockLines; i < (block + 1) * kLogBlockLines; ++i) {
                const auto length = static_cast<INT_PTR>(expected[static_cast<size_t>(i)].size());
                sum += length + 2;
                widest = std::max(widest, length);
            }
            ASSERT_EQ(chars, sum) << "block " << block;
            ASSERT_GE(longest, widest) << "block " << block;
        }
        INT_PTR last = 0;
        EXPECT_FALSE(log.BlockSize(log.Lines() / kLogBlockLines, last, last))
            << "a block not yet whole is read";
        for (INT_PTR line :
             {INT_PTR{0}, INT_PTR{63}, INT_PTR{64}, INT_PTR{99999}, log.Lines() - 1}) {
            const std::uint64_t record = log.RecordOfLine(line);
            EXPECT_EQ(view.sent || !records[record].outgoing, true);
            EXPECT_EQ(log.LineOfRecord(record), line) << line;
        }
    }
    // A sent message's line, with the sent lines hidden, is the next received one's.
    log.SetViews({});
    EXPECT_EQ(log.RecordOfLine(log.LineOfRecord(4)), 5u);
}

// A text field as the CSV holds it: quoted as RFC 4180 says, and never a formula a spreadsheet
// would run, whatever a device sent.
TEST(LogCsv, FieldsAreQuotedAndFormulasAreNeutralised) {
    struct Row {
        const char* name;
        std::string text;
        std::string field;
    };
    const Row rows[] = {
        {"plain", "temp 21.5", "temp 21.5"},
        {"empty", "", ""},
        {"a comma", "a,b", "\"a,b\""},
        {"a quote", "say \"hi\"", "\"say \"\"hi\"\"\""},
        {"a line break", "a\nb", "\"a\nb\""},
        {"a formula", "=1+1", "\"'=1+1\""},
        {"a plus", "+1", "\"'+1\""},
        {"a minus", "-1", "\"'-1\""},
        {"an at", "@a", "\"'@a\""},
        {"a tab", "\tx", "\"'\tx\""},
        {"a carriage return", "\rx", "\"'\rx\""},
        {"a formula with a quote", "=\"x\"", "\"'=\"\"x\"\"\""},
        {"a sign inside", "a=1", "a=1"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(CsvField(row.text), row.field);
    }
}

// A message's row names its device, over IPv4 or IPv6, as the sender column does, without the
// port, which has a column of its own.
TEST(LogCsv, ARowNamesItsSenderOverIpv4OrIpv6) {
    struct Row {
        const char* name;
        std::uint32_t address;
        std::array<std::uint8_t, 16> address6;
        bool ipv6;
        bool outgoing;
        std::string row;
    };
    const Row rows[] = {
        {"IPv4",
         kDevice,
         {},
         false,
         false,
         "2023-11-14T22:13:20.123Z,10.77.0.21,3860,0,0,2,hi,68 69,received\r\n"},
        {"IPv6",
         0,
         {0x20, 0x01, 0x0d, 0xb8, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x42},
         true,
         false,
         "2023-11-14T22:13:20.123Z,2001:db8::42,3860,0,0,2,hi,68 69,received\r\n"},
        {"IPv6, sent",
         0,
         {0xfe, 0x80, 0, 0, 0, 0, 0, 0, 0x02, 0x11, 0x22, 0xff, 0xfe, 0x33, 0x44, 0x55},
         true,
         true,
         "2023-11-14T22:13:20.123Z,fe80::211:22ff:fe33:4455,3860,0,0,2,hi,68 69,sent\r\n"},
    };
    for (const Row& row : rows) {
        pelko_log::LogRecord record;
        record.timeMicros = kWhen;
        record.remoteAddress = row.address;
        record.remoteAddress6 = row.address6;
        record.ipv6 = row.ipv6;
        record.remotePort = 3860;
        record.outgoing = row.outgoing;
        record.datagram.assign(TERMINAL_HEADER_SIZE, 0);
        record.datagram.push_back('h');
        record.datagram.push_back('i');
        std::string out;
        AppendCsvRow(out, record);
        EXPECT_EQ(out, row.row) << row.name;
    }
}

// A save is the log as it stood when it started: views switched and the oldest messages dropped
// for the budget meanwhile change nothing in it.
TEST_F(StoredLogTest, ASaveKeepsTheLogAsItStoodWhileViewsSwitchAndTheBudgetDrops) {
    log.Close();
    pelko_log::StoreOptions small{m_folder, 2u << 20};
    log.Open(small);
    Fill(60000);
    log.SetViews({LogTime::SincePrevious, true, false, false});
    ASSERT_GT(log.First(), 0) << "the budget has dropped lines already";
    // What the window shows now, notice first: what the text must hold.
    std::string expected = Narrow(log.Notice()) + "\n";
    std::vector<CString> shown;
    log.GetLines(log.First(), static_cast<int>(log.Lines() - log.First()), shown);
    for (const CString& line : shown) {
        expected += Narrow(line) + "\n";
    }
    const std::uint64_t records = log.Records();
    const fs::path text = m_folder / "saved.txt";
    const fs::path capture = m_folder / "saved.pcap";
    CLogExport saveText(log, LogFormat::Text, text);
    CLogExport saveCapture(log, LogFormat::Capture, capture);
    const std::uint64_t firstKept = log.FirstRecord();
    const LogViews switches[] = {{LogTime::OfDay, false, true, true}, {}, {LogTime::SinceFirst}};
    for (int step = 0; saveText.Step(std::chrono::steady_clock::now()) |
                       saveCapture.Step(std::chrono::steady_clock::now());
         ++step) {
        log.SetViews(switches[step % 3]);
        Fill(500);
    }
    ASSERT_TRUE(saveText.Error().empty()) << saveText.Error();
    ASSERT_TRUE(saveText.Finish()) << saveText.Error();
    ASSERT_TRUE(saveCapture.Finish()) << saveCapture.Error();
    std::ifstream in(text, std::ios::binary);
    const std::string saved((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(saved.size(), expected.size());
    EXPECT_TRUE(saved == expected) << "the text as it was shown when the save started";
    const auto kept = pelko_log::LogStore::ReadFile(capture);
    ASSERT_EQ(kept.size(), records - firstKept) << "every message kept then, and no other";
    EXPECT_EQ(kept.front(), this->records[firstKept]);
    EXPECT_EQ(kept.back(), this->records[records - 1]);
    EXPECT_GT(log.FirstRecord(), firstKept) << "once done, the budget goes on dropping";
}

// The index holds sums for the blocks that can still be shown, not for every block ever logged:
// under a budget, its memory stays bounded however long the run.
TEST_F(StoredLogTest, TheIndexDropsTheBlocksTheBudgetDropped) {
    log.Close();
    log.Open(pelko_log::StoreOptions{m_folder, 1u << 20});
    Fill(100000);
    const std::uint64_t kept = log.Records() - log.FirstRecord();
    ASSERT_LT(kept, 50000u) << "the budget dropped most";
    EXPECT_LE(log.IndexedBlocks(), 2 * (kept / kLogBlockLines + 2));
    // What is kept still reads and measures as before.
    for (const LogViews& view : {LogViews{}, LogViews{LogTime::Off, false, false, true}}) {
        log.SetViews(view);
        std::vector<CString> lines;
        log.GetLines(log.First(), static_cast<int>(log.Lines() - log.First()), lines);
        const auto expected = Expected(view);
        ASSERT_EQ(lines.size(), static_cast<size_t>(log.Lines() - log.First()));
        for (size_t i = 0; i < lines.size(); ++i) {
            ASSERT_EQ(Narrow(lines[i]), expected[static_cast<size_t>(log.First()) + i]) << i;
        }
        INT_PTR chars = 0;
        INT_PTR longest = 0;
        EXPECT_TRUE(log.BlockSize(log.First() / kLogBlockLines, chars, longest));
        EXPECT_EQ(log.LineOfRecord(log.RecordOfLine(log.First() + 5)), log.First() + 5);
    }
}

// A save and a recording go to a folder and a name in any script: Windows opens them through its
// wide names, whatever the system's code page.
TEST_F(StoredLogTest, ASaveAndARecordingGoToANameInAnyScript) {
    Fill(300);
    const fs::path folder = m_folder / fs::path(u8"J\u00f6rg");
    fs::create_directories(folder);
    const fs::path saved = folder / fs::path(u8"\u6e2c\u8a66.pcap");
    CLogExport save(log, LogFormat::Capture, saved);
    while (save.Step(std::chrono::steady_clock::now() + std::chrono::seconds(1))) {
    }
    ASSERT_TRUE(save.Finish()) << save.Error();
    EXPECT_EQ(pelko_log::LogStore::ReadFile(saved).size(), records.size());
    const fs::path recorded = folder / fs::path(u8"\u6e2c\u8a66 recording.txt");
    {
        CLogRecording recording(recorded, RecordFormat::Text);
        ASSERT_TRUE(recording.Error().empty()) << recording.Error();
        recording.Add(_T("hello"), records[0]);
        ASSERT_TRUE(recording.Flush());
    }
    EXPECT_GT(fs::file_size(recorded), 5u);
}

#ifndef _WIN32
// A disk that fails (here a file-size limit the test sets) hides nothing that was written: the
// log reads back what is on disk, shows the newest from memory, and says of each message in
// between that it could not be kept, where it stood.
TEST_F(StoredLogTest, AFailedWriteKeepsWhatIsOnDiskAndSaysWhatIsMissingWhere) {
    const pid_t child = fork();
    if (child == 0) {
        signal(SIGXFSZ, SIG_IGN);
        rlimit limit{1 << 20, RLIM_INFINITY};
        setrlimit(RLIMIT_FSIZE, &limit);
        log.Close();
        log.Open(pelko_log::StoreOptions{m_folder / "child"});
        for (int i = 0; i < 150; ++i) {
            Fill(1000);
        }
        bool ok = !log.Error().empty();
        // The disk has room again for the saves; the store stays failed.
        limit.rlim_cur = RLIM_INFINITY;
        setrlimit(RLIMIT_FSIZE, &limit);
        for (const LogViews& view : {LogViews{}, LogViews{LogTime::Off, true, false, true}}) {
            log.SetViews(view);
            const auto expected = Expected(view);
            std::vector<CString> lines;
            log.GetLines(0, static_cast<int>(log.Lines()), lines);
            ok =
                ok && log.First() == 0 && log.Notice().IsEmpty() && lines.size() == expected.size();
            size_t lost = 0;
            size_t firstLost = 0;
            size_t lastLost = 0;
            for (size_t i = 0; ok && i < lines.size(); ++i) {
                if (lines[i] == CStoredLog::LostLine()) {
                    firstLost = lost++ == 0 ? i : firstLost;
                    lastLost = i;
                } else if (Narrow(lines[i]) != expected[i]) {
                    std::fprintf(stderr, "line %zu: %s\n", i, Narrow(lines[i]).c_str());
                    ok = false;
                }
            }
            // On disk first (read back), then the lost ones together, then memory's.
            ok = ok && firstLost > 1000 && lost == lastLost - firstLost + 1 &&
                 lastLost + 1000 < lines.size();
            std::fprintf(stderr, "%zu lines: %zu from disk, %zu lost\n", lines.size(), firstLost,
                         lost);
            // A text save holds the lines as shown, the lost ones as they are said.
            const fs::path saved = m_folder / "after-failure.txt";
            CLogExport save(log, LogFormat::Text, saved);
            while (save.Step(std::chrono::steady_clock::now() + std::chrono::seconds(1))) {
            }
            ok = ok && save.Finish();
            std::string shown;
            for (const CString& line : lines) {
                shown += Narrow(line) + "\n";
            }
            std::ifstream in(saved, std::ios::binary);
            const std::string text((std::istreambuf_iterator<char>(in)),
                                   std::istreambuf_iterator<char>());
            ok = ok && text == shown;
        }
        std::fflush(stderr);
        _exit(ok ? 0 : 1);
    }
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
}
#endif
