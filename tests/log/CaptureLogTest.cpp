// A capture another program wrote, looked at as the log: indexed on a thread of its own, its
// lines under every view read back from the file (IPv6 senders included), a filter and a find
// reading it on threads of their own, and what its last line says of the file.
#include "log/CaptureIndex.h"
#include "log/CaptureSummary.h"
#include "log/LogExport.h"
#include "log/LogFind.h"
#include "log/StoredLog.h"
#include "tests/support/CaptureBuilder.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;
using namespace test;

namespace {

// This is 10.0.0.1. Open names it as the one local address, so a datagram sent from it counts as
// sent and one from any other address as received.
constexpr std::uint32_t kHost = 0x0A000001;
constexpr std::int64_t kTime = 1765900000123456;
const std::array<std::uint8_t, 16> kDevice6 = {0x20, 0x01, 0x0d, 0xb8, 0, 0, 0, 0,
                                               0,    0,    0,    0,    0, 0, 0, 0x42};

// Each character is cut down to one byte by the cast, so this fits only text known to be ASCII, as
// the lines and messages compared here are.
std::string Ascii(const CString& text) {
    std::string out;
    for (const TCHAR c : text.View()) {
        out += static_cast<char>(c);
    }
    return out;
}

// The members are destroyed in reverse order, so log, declared last, lets go of its index before
// m_folder's destructor runs. Keep log below m_folder if members are added.
class CaptureLogTest : public ::testing::Test {
protected:
    fs::path Write(const test::Bytes& bytes) {
        const fs::path path = m_folder.Path() / ("capture" + std::to_string(m_files++) + ".pcapng");
        // The stream is a temporary: it is flushed and closed at the end of this statement, so the
        // whole file is on disk before a test opens the returned path.
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()),
                   static_cast<std::streamsize>(bytes.size()));
        return path;
    }
    // Message i: from one of three IPv4 devices, every 10th from an IPv6 one, every 7th sent
    // by this host.
    static std::string Text(int i) {
        // The needle is in messages 3, 103, 203 and so on, one in each hundred, so a count that is
        // a multiple of 100 holds exactly count / 100 of them.
        return "m" + std::to_string(i) + (i % 100 == 3 ? " needle" : "");
    }
    fs::path Devices(int count) {
        Pcapng capture;
        // Interface 0 is Ethernet and interface 1 raw IPv6, so one file makes the index take apart
        // two link types. The first argument of Enhanced below picks between them.
        capture.Interface(1).Interface(229);
        for (int i = 0; i < count; ++i) {
            const test::Bytes datagram = Terminal(Text(i));
            const auto ticks = static_cast<std::uint64_t>(kTime + i);
            // The IPv6 test comes first and wins where both rules hold: message 49 ends in 9 and
            // is a multiple of 7, yet it is an IPv6 message received, not a sent one. The
            // expectations in the tests must ask in the same order.
            if (i % 10 == 9) {
                capture.Enhanced(1, ticks, UdpV6(kDevice6, 3860, kDevice6, 3863, datagram));
            } else if (i % 7 == 0) {
                capture.Enhanced(0, ticks,
                                 Ethernet(UdpV4(kHost, 3863, 0x0A000002, 3860, datagram)));
            } else {
                const std::uint32_t device = 0x0A000002 + static_cast<std::uint32_t>(i % 3);
                capture.Enhanced(0, ticks, Ethernet(UdpV4(device, 3860, kHost, 3863, datagram)));
            }
        }
        return Write(capture.Done());
    }
    // Opens the file as a viewer does and takes everything its index finds.
    void Open(const fs::path& path) {
        std::string error;
        auto index = pelko_log::CaptureIndex::Open(path, {kHost}, error);
        // A fatal assertion leaves only this function, not the test that called it. After a
        // failure here the test runs on, with the failure already recorded.
        ASSERT_NE(index, nullptr) << error;
        log.OpenCapture(std::move(index));
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        // The state is asked before HasFound, and the order matters: once reading has stopped
        // nothing more is found, so an empty answer after that is final. Asked the other way
        // round, messages found between the two calls could be left untaken.
        while (log.Capture()->GetProgress().state == pelko_log::CaptureIndex::State::Reading ||
               log.Capture()->HasFound()) {
            log.StepIndex(std::chrono::steady_clock::now() + std::chrono::milliseconds(20));
            ASSERT_LT(std::chrono::steady_clock::now(), until);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
    std::vector<std::string> Lines(INT_PTR first, int count) {
        std::vector<CString> lines;
        log.GetLines(first, count, lines);
        std::vector<std::string> out;
        for (const CString& line : lines) {
            out.push_back(Ascii(line));
        }
        return out;
    }

    TempFolder m_folder{"pelko-capture-log-"};
    int m_files = 0;
    CStoredLog log;
};

TEST_F(CaptureLogTest, ACapturesLinesComeFromTheFileUnderEveryViewAndItsBlocksAddUp) {
    // 130,000 lines make 2,031 whole blocks of 64 and a last one of 16. The last whole block is
    // therefore number 2,030, which is kCount / 64 - 1 below.
    constexpr int kCount = 130000;
    Open(Devices(kCount));
    EXPECT_EQ(log.Records(), static_cast<std::uint64_t>(kCount));
    EXPECT_EQ(log.Capture()->GetProgress().state, pelko_log::CaptureIndex::State::End);
    LogViews views;
    views.sent = true;
    views.sender = true;
    log.SetViews(views);
    EXPECT_EQ(log.Lines(), kCount);
    // Lines near the start, in the middle and at the end, each from its own place in the file.
    for (const int at : {0, 63, 64 * 1000 + 5, kCount - 3}) {
        const std::vector<std::string> lines = Lines(at, 3);
        for (int k = 0; k < 3; ++k) {
            const int i = at + k;
            std::string expected = i % 10 == 9 ? "[2001:db8::42]:3860   "
                                   : i % 7 == 0
                                       ? "10.0.0.2:3860         Sent: "
                                       : "10.0.0." + std::to_string(2 + i % 3) + ":3860         ";
            EXPECT_EQ(lines[static_cast<std::size_t>(k)], expected + Text(i)) << i;
        }
    }
    // Every whole block's size is what its lines add up to, the wider IPv6 senders included.
    for (const INT_PTR block : {INT_PTR{0}, INT_PTR{999}, INT_PTR{kCount / 64 - 1}}) {
        std::vector<CString> lines;
        log.GetLines(block * 64, 64, lines);
        INT_PTR chars = 0;
        INT_PTR longest = 0;
        ASSERT_TRUE(log.BlockSize(block, chars, longest));
        INT_PTR sum = 0;
        INT_PTR most = 0;
        for (const CString& line : lines) {
            // A block's size counts two characters for each line beyond its text, so a whole block
            // holds 128 more than its texts add up to.
            sum += line.GetLength() + 2;
            most = std::max<INT_PTR>(most, line.GetLength());
        }
        EXPECT_EQ(chars, sum) << block;
        // The longest line of a block is an upper bound: it may be more than the longest text, but
        // if it were less, a line would be wider than the block says.
        EXPECT_GE(longest, most) << block;
    }
    // Saved as a capture: raw IP, the IPv6 messages whole, the sent ones marked.
    const fs::path saved = m_folder.Path() / "saved.pcap";
    {
        // The inner scope ends the export before the reader below opens the file it wrote. Step
        // returns true while there is more to write, and Finish then tells whether the save
        // succeeded.
        CLogExport save(log, LogFormat::Capture, saved);
        while (save.Step(std::chrono::steady_clock::now() + std::chrono::milliseconds(20))) {
        }
        ASSERT_TRUE(save.Finish());
    }
    pelko_log::CaptureReader reader;
    ASSERT_TRUE(reader.Open(saved));
    EXPECT_TRUE(reader.IsPelkoCapture());
    pelko_log::LogRecord record;
    std::vector<pelko_log::LogRecord> back;
    // The size is tested first, so no 21st message is read once twenty are held. Twenty are enough
    // to include sent messages (0, 7, 14) and IPv6 ones (9, 19).
    while (back.size() < 20 && reader.Next(record) == pelko_log::CaptureReader::Step::Message) {
        back.push_back(record);
    }
    std::vector<pelko_log::LogRecord> original;
    ASSERT_TRUE(log.ReadRecords(0, 20, original));
    EXPECT_EQ(back, original);
    EXPECT_TRUE(back[9].ipv6);
    EXPECT_TRUE(back[7].outgoing);

    // Without the sent lines: those this host sent are not shown.
    log.SetViews({});
    INT_PTR received = 0;
    for (int i = 0; i < kCount; ++i) {
        // The sum covers the whole condition, not just its first half. Of the 18,572 multiples of
        // 7, 1,857 also end in 9 and count as received, so 16,715 lines are hidden and 113,285
        // stay.
        received += i % 10 == 9 || i % 7 != 0 ? 1 : 0;
    }
    EXPECT_EQ(log.Lines(), received);
}

TEST_F(CaptureLogTest, AFilterAndAFindReadTheCaptureOnThreadsOfTheirOwn) {
    constexpr int kCount = 130000;
    Open(Devices(kCount));
    TextPattern needle;
    needle.text = _T("needle");
    auto filter = std::make_unique<CLogFilter>();
    CString error;
    int offset = 0;
    ASSERT_TRUE(filter->Set({needle, false, CString(), FilterDirection::Both}, error, offset));
    log.SetFilter(std::move(filter));
    // One deadline serves all three loops of this test: both filters and the find together have 60
    // seconds.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (log.StepFilter(std::chrono::steady_clock::now() + std::chrono::milliseconds(20))) {
        ASSERT_LT(std::chrono::steady_clock::now(), until);
    }
    // That is 1,300 messages, sent ones among them: 203 is a multiple of 7 and holds the needle,
    // so a filter for one direction would pass fewer.
    EXPECT_EQ(log.FilterPassed(), static_cast<std::uint64_t>(kCount / 100));
    EXPECT_FALSE(log.FilterUnreadable());
    // By an IPv6 sender, with its port: every tenth message.
    auto bySender = std::make_unique<CLogFilter>();
    ASSERT_TRUE(bySender->Set(
        {TextPattern{}, false, CString(_T("[2001:db8::42]:3860")), FilterDirection::Both}, error,
        offset))
        << Ascii(error);
    log.SetFilter(std::move(bySender));
    while (log.StepFilter(std::chrono::steady_clock::now() + std::chrono::milliseconds(20))) {
        ASSERT_LT(std::chrono::steady_clock::now(), until);
    }
    EXPECT_EQ(log.FilterPassed(), static_cast<std::uint64_t>(kCount / 10));
    // Needle messages end in 3 and IPv6 ones in 9, so no line that passes the sender filter holds
    // the needle. The filter has to go before the find below can be expected to meet one.
    log.SetFilter(nullptr);

    LogViews views;
    views.sent = true;
    log.SetViews(views);
    // The second value is the direction, false for up. With no place to start from, the search
    // begins at the end and meets the last needle first, in message 129,903.
    CLogFind find(log, {needle, false, std::nullopt});
    while (find.Step(std::chrono::steady_clock::now() + std::chrono::milliseconds(20))) {
        ASSERT_LT(std::chrono::steady_clock::now(), until);
    }
    ASSERT_TRUE(find.Found().has_value());
    EXPECT_EQ(find.Found()->record, static_cast<std::uint64_t>(kCount - 100 + 3));
}

// With Show Sender, a line's IPv6 sender is found as it is shown, though no message's bytes
// hold it.
TEST_F(CaptureLogTest, FindLooksInAnIpv6SendersColumn) {
    // Thirty messages have IPv6 senders at 9, 19 and 29, so a search downwards must stop at 9.
    Open(Devices(30));
    struct Case {
        const TCHAR* text;
        bool matchCase;
        bool hex;
        std::optional<std::uint64_t> record;
        std::size_t start;
    };
    // The column reads [2001:db8::42]:3860, and starts are counted from its bracket: db8 is at 6,
    // b8 at 7 and the double colon at 9. The letters are shown in lower case, so DB8 with its case
    // matched finds nothing.
    const Case cases[] = {
        {_T("db8"), false, false, 9, 6},           {_T("DB8"), false, false, 9, 6},
        {_T("DB8"), true, false, std::nullopt, 0}, {_T("[2001"), false, false, 9, 0},
        {_T("::42]:3860"), false, false, 9, 9},    {_T("b8::42"), true, true, 9, 7},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(Ascii(CString(c.text)));
        LogViews views;
        views.sender = true;
        views.hex = c.hex;
        log.SetViews(views);
        TextPattern pattern;
        pattern.text = CString(c.text);
        pattern.matchCase = c.matchCase;
        CLogFind find(log, {pattern, true, std::nullopt});
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (find.Step(std::chrono::steady_clock::now() + std::chrono::milliseconds(20))) {
            ASSERT_LT(std::chrono::steady_clock::now(), until);
        }
        // This has to be fatal: with no match found, the lines below would reach into an empty
        // optional.
        ASSERT_EQ(find.Found().has_value(), c.record.has_value());
        if (c.record) {
            EXPECT_EQ(find.Found()->record, *c.record);
            EXPECT_EQ(find.Found()->span.start, c.start);
        }
    }
}

// A capture cut short after it was read: what Find and the filter cannot read is told, not
// taken for lines without a match.
TEST_F(CaptureLogTest, AFileCutAfterItWasReadIsToldByFindAndTheFilter) {
    constexpr int kCount = 20000;
    const fs::path path = Devices(kCount);
    Open(path);
    // All 20,000 messages must be indexed before the cut. Otherwise the log would simply know
    // fewer records, and nothing would be left that it knows of but cannot read.
    ASSERT_EQ(log.Records(), static_cast<std::uint64_t>(kCount));
    fs::resize_file(path, fs::file_size(path) / 2);
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    struct Case {
        const TCHAR* text;
        bool down;
        bool found;
        std::uint64_t record; // 0: any needle's
        bool unreadable;
    };
    // A search that stops before the cut has met nothing unreadable, as for m17. One going up from
    // the end crosses the lost half first, so it reports that even when it then finds a needle.
    const Case cases[] = {
        {_T("m7 "), true, false, 0, true}, // no such line
        {_T("m19998"), true, false, 0, true}, {_T("m19998"), false, false, 0, true},
        {_T("m17"), true, true, 17, false}, // found before the cut
        {_T("needle"), false, true, 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(Ascii(CString(c.text)));
        TextPattern pattern;
        pattern.text = CString(c.text);
        CLogFind find(log, {pattern, c.down, std::nullopt});
        while (find.Step(std::chrono::steady_clock::now() + std::chrono::milliseconds(20))) {
            ASSERT_LT(std::chrono::steady_clock::now(), until);
        }
        ASSERT_EQ(find.Found().has_value(), c.found);
        if (c.found) {
            const std::uint64_t record = find.Found()->record;
            // Where the cut falls within the messages is not fixed here, so any needle's record
            // will do: 9,803 gives 98 * 100 + 3 and passes, while 9,810 would give 9,803 and fail.
            EXPECT_EQ(record, c.record != 0 ? c.record : record / 100 * 100 + 3);
        }
        EXPECT_EQ(find.Unreadable(), c.unreadable);
    }
    auto filter = std::make_unique<CLogFilter>();
    CString error;
    int offset = 0;
    TextPattern needle;
    needle.text = _T("needle");
    ASSERT_TRUE(filter->Set({needle, false, CString(), FilterDirection::Both}, error, offset));
    log.SetFilter(std::move(filter));
    while (log.StepFilter(std::chrono::steady_clock::now() + std::chrono::milliseconds(20))) {
        ASSERT_LT(std::chrono::steady_clock::now(), until);
    }
    EXPECT_LT(log.FilterPassed(), static_cast<std::uint64_t>(kCount / 100));
    EXPECT_TRUE(log.FilterUnreadable());
}

TEST_F(CaptureLogTest, TheLastLineSaysWhatTheFileHeldBesidesAndHowItEnds) {
    using State = pelko_log::CaptureIndex::State;
    pelko_log::CaptureIndex::Progress progress;
    progress.state = State::Reading;
    progress.bytesRead = 250;
    progress.fileBytes = 1000;
    EXPECT_EQ(Ascii(CaptureTrailer(progress, 10, false)), "--- reading the file: 25% ---");
    progress.state = State::End;
    progress.counts.packets = 1234;
    EXPECT_EQ(Ascii(CaptureTrailer(progress, 10, false)), "");
    EXPECT_EQ(Ascii(CaptureTrailer(progress, 0, false)),
              "--- this capture holds no Zarvo terminal datagram (1,234 packets read) ---");
    // The notes come in a fixed order, joined by semicolons: fragments, discovery, then how the
    // file ends. Two pieces and one request also try the plural and the singular.
    progress.counts.fragments = 2;
    progress.counts.discovery = 1;
    progress.state = State::CutOff;
    EXPECT_EQ(Ascii(CaptureTrailer(progress, 10, false)),
              "--- 2 pieces of fragmented Zarvo datagrams, not put together again, are not "
              "shown; 1 discovery request or reply is not shown; the file ends within a record: "
              "the rest of it was cut off ---");
    // The counts are cleared too, or the fragments and the discovery request from above would
    // still stand before the note on growth.
    progress = {};
    progress.state = State::End;
    progress.grew = true;
    EXPECT_EQ(Ascii(CaptureTrailer(progress, 10, false)),
              "--- the file has grown since it was read: Follow File (F5) reads on ---");
    EXPECT_EQ(Ascii(CaptureTrailer(progress, 10, true)), "--- following the file as it grows ---");
    // The file is still marked as grown here, but the broken end is all that is told.
    progress.state = State::Broken;
    progress.error = "the block at byte 96 says it is 0 bytes long";
    EXPECT_EQ(Ascii(CaptureTrailer(progress, 10, false)),
              "--- the rest of the file cannot be read: the block at byte 96 says it is 0 bytes "
              "long ---");
}

TEST_F(CaptureLogTest, AFollowedFileShowsWhatIsAddedToIt) {
    Pcapng capture;
    capture.Interface(228).Enhanced(0, kTime,
                                    UdpV4(0x0A000002, 3860, kHost, 3863, Terminal("one")));
    const fs::path path = Write(capture.Done());
    Open(path);
    EXPECT_EQ(log.Records(), 1u);
    log.Capture()->Follow(true);
    Pcapng more;
    more.Enhanced(0, kTime + 1, UdpV4(0x0A000002, 3860, kHost, 3863, Terminal("two")));
    test::Bytes added = more.Done();
    // Only the packet block: the section header the builder starts with is left out.
    added.erase(added.begin(), added.begin() + 28);
    std::ofstream(path, std::ios::binary | std::ios::app)
        .write(reinterpret_cast<const char*>(added.data()),
               static_cast<std::streamsize>(added.size()));
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // Running out of time only ends the loop. It is the comparison below that fails then, and it
    // shows which lines did arrive.
    while (log.Records() < 2 && std::chrono::steady_clock::now() < until) {
        log.StepIndex(std::chrono::steady_clock::now() + std::chrono::milliseconds(20));
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_EQ(Lines(0, 2), (std::vector<std::string>{"one", "two"}));
}

} // namespace
