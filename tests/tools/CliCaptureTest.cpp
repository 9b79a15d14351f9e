// pelko-cli read and replay on loopback: captures of other programs and Pelko's own printed as
// listen prints, filtered, merged in time order; a capture sent again at its pace, or at once,
// to a device that answers; and how both fail.
#include "log/CaptureWriter.h"
#include "tests/netns/NetnsHosts.h"
#include "tests/support/CaptureBuilder.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/Loopback.h"
#include "tests/support/TempFolder.h"
#include "tests/tools/CliRun.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

using namespace test;
using std::chrono::milliseconds;
namespace fs = std::filesystem;

namespace {

constexpr std::uint32_t kDevice = 0x0A000002;
constexpr std::uint32_t kOther = 0x0A000003;
constexpr std::uint32_t kPeer = 0x0A000001;
constexpr std::int64_t kTime = 1765900000123456;

// Each test gets a fixture of its own, and so a folder of its own: the captures written there are
// gone when the test ends, and the same file name may be used in several tests.
class CliCapture : public ::testing::Test {
protected:
    std::string Write(const std::string& name, const test::Bytes& bytes) {
        const fs::path path = m_folder.Path() / name;
        // The stream is a temporary, closed at the end of this statement, so the file is complete
        // before a child process opens it. Binary mode keeps the bytes as they are.
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()),
                   static_cast<std::streamsize>(bytes.size()));
        return path.string();
    }
    // Lines of a device, at the times given (in milliseconds from kTime), that name a reply
    // port.
    std::string Devices(const std::string& name, std::uint32_t device,
                        const std::vector<std::pair<int, std::string>>& lines,
                        std::uint16_t replyPort = 3863) {
        Pcapng capture;
        capture.Interface(1);
        // An entry {20, "hum"} becomes a packet stamped kTime + 20000 microseconds, sent from port
        // 3860 of the device with id 9. With the default reply port it is printed as "id 9 reply
        // 3863".
        for (const auto& [at, text] : lines) {
            capture.Enhanced(
                0, static_cast<std::uint64_t>(kTime + at * 1000),
                Ethernet(UdpV4(device, 3860, kPeer, 3863, Terminal(text, 9, replyPort))));
        }
        return Write(name, capture.Done());
    }

    TempFolder m_folder{"pelko-cli-capture-"};
};

} // namespace

TEST_F(CliCapture, ReadPrintsCapturesInTimeOrderAndFiltersAsTheWindowDoes) {
    // The two files interleave: 0 and 20 ms in the first, 10 and 30 ms in the second. Printing one
    // file after the other would give the wrong order.
    const std::string first = Devices("first.pcapng", kDevice, {{0, "temp 21"}, {20, "hum\t40"}});
    const std::string second = Devices("second.pcapng", kOther, {{10, "temp 22"}, {30, "rpm 9"}});
    // Pelko's own capture, with a line it sent.
    const fs::path own = m_folder.Path() / "own.pcap";
    {
        // The writer lives in a block of its own, so it is gone before pelko-cli opens the file.
        pelko_log::CaptureWriter writer;
        ASSERT_TRUE(writer.Open(own));
        pelko_log::LogRecord record;
        // 5 ms puts the sent line between "temp 21" at 0 and "temp 22" at 10, so it must come
        // second in the merged output although its file is named last.
        record.timeMicros = kTime + 5000;
        record.remoteAddress = kDevice;
        record.remotePort = 3860;
        record.localPort = 3863;
        record.outgoing = true;
        record.datagram = Terminal("set 5", 1, 3863);
        ASSERT_TRUE(writer.Append(record));
        ASSERT_TRUE(writer.Flush(false));
    }
    const Finished all = RunCli({"read", first, second, own.string()});
    EXPECT_EQ(all.status, 0) << all.output;
    EXPECT_EQ(all.output, "10.0.0.2:3860 id 9 reply 3863: temp 21\n"
                          "sent to 10.0.0.2:3860 id 1 reply 3863: set 5\n"
                          "10.0.0.3:3860 id 9 reply 3863: temp 22\n"
                          "10.0.0.2:3860 id 9 reply 3863: hum\\t40\n"
                          "10.0.0.3:3860 id 9 reply 3863: rpm 9\n");
    // An empty output together with status 0 means that only the status is checked; with another
    // status the output must really be empty.
    struct Row {
        const char* name;
        std::vector<std::string> options;
        std::string output;
        int status;
    };
    // TEMP finds "temp" unless --match-case is given. A search without a match prints nothing and
    // ends with status 1, apart from the 2 that the other tests expect for failures.
    const Row rows[] = {
        {"grep",
         {"--grep", "TEMP"},
         "10.0.0.2:3860 id 9 reply 3863: temp 21\n"
         "10.0.0.3:3860 id 9 reply 3863: temp 22\n",
         0},
        {"grep with case", {"--grep", "TEMP", "--match-case"}, "", 1},
        {"regex",
         {"--grep", "^(hum|rpm)", "--regex"},
         "10.0.0.2:3860 id 9 reply 3863: hum\\t40\n10.0.0.3:3860 id 9 reply 3863: rpm 9\n",
         0},
        {"sender",
         {"--sender", "10.0.0.3"},
         "10.0.0.3:3860 id 9 reply 3863: temp 22\n10.0.0.3:3860 id 9 reply 3863: rpm 9\n",
         0},
        {"sent", {"--sent"}, "sent to 10.0.0.2:3860 id 1 reply 3863: set 5\n", 0},
        {"json and hex", {"--sent", "--json", "--hex", "--timestamps"}, "", 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        std::vector<std::string> args = {"read", first, second, own.string()};
        args.insert(args.end(), row.options.begin(), row.options.end());
        const Finished run = RunCli(args);
        EXPECT_EQ(run.status, row.status) << run.output;
        // The "json and hex" row skips this comparison, since its text would hold timestamps; the
        // exact JSON is compared after the loop, without them.
        if (!row.output.empty() || row.status != 0) {
            EXPECT_EQ(run.output, row.output);
        }
    }
    // The hex is the payload byte by byte: 73 65 74 20 35 is "set 5". A sent line has "to" where a
    // received one has "from".
    const Finished json = RunCli({"read", own.string(), "--json", "--hex"});
    EXPECT_EQ(json.output, "{\"to\":\"10.0.0.2\",\"port\":3860,\"id\":1,\"reply_port\":3863,"
                           "\"text\":\"set 5\",\"hex\":\"7365742035\"}\n");
}

// A regular expression that runs away on one message matches nothing from then on: read says
// so and fails rather than seem to have found no more.
TEST_F(CliCapture, ReadStopsAndFailsWhenTheRegularExpressionRunsAway) {
    // The 64 letters can be split into ones and twos in an exponential number of ways, and the "!"
    // makes each of them fail at the $. The messages before and after it are short and match at
    // once.
    const std::string capture = Devices("runaway.pcapng", kDevice,
                                        {{0, "aa"}, {10, std::string(64, 'a') + "!"}, {20, "aaa"}});
    const Finished run = RunCli({"read", capture, "--grep", "(a|aa)+$", "--regex"});
    // Status 2 and not 1: the search was broken off, which is not the same as finding nothing.
    EXPECT_EQ(run.status, 2) << run.output;
    // What was found before the runaway message is still printed.
    EXPECT_NE(run.output.find("10.0.0.2:3860 id 9 reply 3863: aa\n"), std::string::npos)
        << run.output;
    EXPECT_NE(run.output.find("pelko-cli read: " + capture +
                              ": the regular expression ran past the engine's limits"),
              std::string::npos)
        << run.output;
    EXPECT_NE(run.output.find("the messages after it were not searched"), std::string::npos)
        << run.output;
    // "aaa" matches the expression, so its absence shows that the search really stopped at the
    // message before it.
    EXPECT_EQ(run.output.find(": aaa\n"), std::string::npos) << run.output;
}

TEST_F(CliCapture, ReadSaysWhatIsWrongWithAFile) {
    // The message quotes the first bytes of the file: "hi" and a line feed are 68 69 0A.
    const std::string notes = Write("notes.txt", test::Bytes{'h', 'i', '\n'});
    const Finished refused = RunCli({"read", notes});
    EXPECT_EQ(refused.status, 2);
    EXPECT_NE(refused.output.find("pelko-cli read: " + notes +
                                  ": it is not a capture file (pcap or pcapng): it begins with "
                                  "68 69 0A"),
              std::string::npos)
        << refused.output;
    // Cut within its second record: the first is printed, the cut is told, and it is no failure.
    test::Bytes whole = Pcap(228, {{kTime, UdpV4(kDevice, 3860, kPeer, 3863, Terminal("one"))},
                                   {kTime, UdpV4(kDevice, 3860, kPeer, 3863, Terminal("two"))}});
    // Three bytes fewer leave the second record shorter than its header says, while the first
    // stays whole.
    whole.resize(whole.size() - 3);
    const Finished cut = RunCli({"read", Write("cut.pcap", whole)});
    EXPECT_EQ(cut.status, 0);
    EXPECT_NE(cut.output.find("id 7 reply 0: one\n"), std::string::npos) << cut.output;
    EXPECT_NE(cut.output.find("ends within a record"), std::string::npos) << cut.output;
    // No file at all is an error in the command line, not an empty result.
    const Finished none = RunCli({"read"});
    EXPECT_EQ(none.status, 2);
    // A file that cannot be read is told; the others are read all the same.
    const std::string good = Devices("good.pcapng", kDevice, {{0, "still read"}});
    // The unreadable file comes first, so the good one is printed only if reading goes on past the
    // failure. The status still tells of the failure.
    const Finished mixed = RunCli({"read", notes, good});
    EXPECT_EQ(mixed.status, 2);
    EXPECT_NE(mixed.output.find("id 9 reply 3863: still read\n"), std::string::npos)
        << mixed.output;
    // Nothing to replay is no success.
    const Finished empty =
        RunCli({"replay", Write("empty.pcap", Pcap(228, {})), "--to", "127.0.0.1:9"});
    // The file is a well-formed capture with no packets, so it is opened without trouble and the
    // failure comes from having nothing to send.
    EXPECT_EQ(empty.status, 2);
    EXPECT_NE(empty.output.find("no terminal datagram to send"), std::string::npos) << empty.output;
}

// A thousand rotated files and more: far more than may be open at once, their messages
// interleaved in time, in both formats.
TEST_F(CliCapture, ReadMergesMoreFilesThanMayBeOpenAtOnce) {
    // 2000 files against a limit of 256 open ones. Two rounds make each file give one message
    // early and one late, so no file can be finished before the next is begun.
    constexpr int kFiles = 2000;
    constexpr int kRounds = 2;
    const auto text = [](int file, int round) {
        return "f" + std::to_string(file) + " r" + std::to_string(round);
    };
    // In sh -c the word after the script is $0, here pelko-cli, and the rest are "$@". The limit
    // is set in the shell and inherited through exec, which also makes the output and status those
    // of pelko-cli.
    std::vector<std::string> args = {"sh", "-c", "ulimit -n 256 && exec \"$0\" \"$@\"", Cli(),
                                     "read"};
    for (int file = 0; file < kFiles; ++file) {
        // Round r of every file comes before round r + 1 of any.
        const auto at = [&](int round) { return kTime + (round * kFiles + file) * 1000; };
        // Even files are pcap and odd ones pcapng, so neighbours in time come from different
        // formats. File 3 in round 1 lies at 2003 ms, after file 1999 of round 0 at 1999 ms.
        if (file % 2 == 0) {
            std::vector<Packet> packets;
            for (int round = 0; round < kRounds; ++round) {
                packets.push_back({at(round), UdpV4(kDevice, 3860, kPeer, 3863,
                                                    Terminal(text(file, round), 9, 3863))});
            }
            args.push_back(Write("f" + std::to_string(file) + ".pcap", Pcap(228, packets)));
        } else {
            std::vector<std::pair<int, std::string>> lines;
            for (int round = 0; round < kRounds; ++round) {
                // Devices wants milliseconds and adds kTime itself, so this is the same moment
                // that at(round) gives in microseconds.
                lines.emplace_back((round * kFiles + file), text(file, round));
            }
            args.push_back(Devices("f" + std::to_string(file) + ".pcapng", kDevice, lines));
        }
    }
    // Rounds are the outer loop and files the inner one, which is the order of the times.
    std::string expected;
    for (int round = 0; round < kRounds; ++round) {
        for (int file = 0; file < kFiles; ++file) {
            expected += "10.0.0.2:3860 id 9 reply 3863: " + text(file, round) + "\n";
        }
    }
    // The command is sh, so RunCli, which puts pelko-cli in front, does not fit. The time allowed
    // is longer too, for the many files.
    const Finished run = RunToEnd(args, milliseconds(60000));
    EXPECT_EQ(run.status, 0);
    // Compared inside EXPECT_TRUE so that a failure shows the first 2000 characters instead of
    // both texts of 4000 lines.
    EXPECT_TRUE(run.output == expected) << run.output.substr(0, 2000);
}

TEST_F(CliCapture, ReplaySendsEachDatagramAtItsOffsetOrAtOnce) {
    const std::string capture =
        Devices("paced.pcapng", kDevice, {{0, "a"}, {400, "b"}, {800, "c"}});
    // The socket is bound before the replay starts, and the system queues the datagrams until they
    // are read after it has ended.
    UdpPeer device;
    const auto started = std::chrono::steady_clock::now();
    const Finished paced =
        RunCli({"replay", capture, "--to", "127.0.0.1:" + std::to_string(device.Port())});
    const auto took = std::chrono::steady_clock::now() - started;
    EXPECT_EQ(paced.status, 0) << paced.output;
    EXPECT_NE(paced.output.find("pelko-cli replay: 3 sent, "), std::string::npos) << paced.output;
    // The third datagram is due 800 ms after the first, so a replay that ended sooner did not keep
    // the pace. There is no upper bound, as a busy machine may be slow.
    EXPECT_GE(took, milliseconds(800));
    for (const char* text : {"a", "b", "c"}) {
        const auto datagram = device.Receive(milliseconds(2000));
        ASSERT_TRUE(datagram);
        // Whole, as captured: the header's id and reply port too.
        EXPECT_EQ(datagram->bytes, Terminal(text, 9, 3863));
    }
    // Twice as fast, and as fast as possible.
    const auto fast = std::chrono::steady_clock::now();
    // Speed 0 leaves out the waits. The limit of 600 ms below is under the 800 ms of the paced
    // run, with room for starting the process.
    EXPECT_EQ(RunCli({"replay", capture, "--to", "127.0.0.1:" + std::to_string(device.Port()),
                      "--speed", "0"})
                  .status,
              0);
    EXPECT_LT(std::chrono::steady_clock::now() - fast, milliseconds(600));
    // All three must still arrive when they are sent without pauses.
    for (int i = 0; i < 3; ++i) {
        EXPECT_TRUE(device.Receive(milliseconds(2000)));
    }
}

TEST_F(CliCapture, ReplayPrintsTheAnswersAndStopsCleanlyOnCtrlC) {
    const int port = FreeUdpPort();
    // The simulator binds the port that FreeUdpPort has just let go, and its answers are what
    // replay is to print.
    netns::Simulator device({"", "127.0.0.1"}, {"--port", std::to_string(port)});
    const std::string to = "127.0.0.1:" + std::to_string(port);
    // The device answers at the reply port the datagrams name: replay listens there.
    const auto replyPort = static_cast<std::uint16_t>(FreeUdpPort());
    // The reply port goes into each captured datagram. It is a free one instead of the default
    // 3863, which something else on the machine might hold.
    const std::string capture =
        Devices("echo.pcapng", kDevice, {{0, "ping"}, {50, "pong"}}, replyPort);
    const Finished answered = RunCli({"replay", capture, "--to", to, "--await", "1"});
    EXPECT_EQ(answered.status, 0) << answered.output;
    EXPECT_NE(answered.output.find(": ping\n"), std::string::npos) << answered.output;
    EXPECT_NE(answered.output.find(": pong\n"), std::string::npos) << answered.output;
    // Two datagrams sent and two answers counted: the lines above could also be found if the
    // summary counted wrongly.
    EXPECT_NE(answered.output.find("2 sent, 2 answered, "), std::string::npos) << answered.output;

    std::vector<std::pair<int, std::string>> slow;
    for (int i = 0; i < 50; ++i) {
        slow.emplace_back(i * 100, "tick");
    }
    // Standard error is merged in, so the summary is found whichever stream it is written to.
    ChildProcess replaying({Cli(), "replay", Devices("slow.pcapng", kDevice, slow, replyPort),
                            "--to", to, "--await", "1"},
                           true);
    // Waiting for the first answer makes sure that the program is up and replaying before it is
    // interrupted.
    EXPECT_NE(replaying.ReadLine(milliseconds(3000)).find(": tick"), std::string::npos);
    // Stop waits for the end before the rest is read: the pipe keeps what was printed, and ReadAll
    // then comes to its end at once. A child killed outright by SIGINT would give -1, so 0 means
    // that it caught the signal and left by itself.
    const int status = replaying.Stop(SIGINT);
    const std::string rest = replaying.ReadAll(milliseconds(2000));
    EXPECT_EQ(status, 0) << rest;
    EXPECT_NE(rest.find("pelko-cli replay: "), std::string::npos) << rest;
}
