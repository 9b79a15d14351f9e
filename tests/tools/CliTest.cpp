// pelko-cli on loopback: what send puts on the wire, what listen prints, and how both fail.
#include "tests/netns/NetnsHosts.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/Loopback.h"
#include "tests/tools/CliRun.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <string>
#include <vector>

using namespace test;
using std::chrono::milliseconds;

namespace {

// The port a listening pelko-cli prints for (it prints nothing before the first datagram):
// probes go until one shows up, so the test never races its start.
std::string FirstLine(ChildProcess& listener, const UdpPeer& sender, int port) {
    // At most 100 tries of 50 ms each, about 5 seconds, then "" for the caller to fail on. Probes
    // sent before the listener was up are lost, but several may be under way when the first line
    // comes, so callers read on until it is quiet before they send their own datagrams.
    for (int i = 0; i < 100; ++i) {
        sender.SendTo(port, Frame(0, 0, ToBytes("probe")));
        const std::string line = listener.ReadLine(milliseconds(50));
        if (!line.empty()) {
            return line;
        }
    }
    return "";
}

} // namespace

TEST(Cli, SendPutsTheWindowsDatagramOnTheWire) {
    UdpPeer device;
    // These are C++ literals: the program gets \\x with two backslashes, and A\r\n with its
    // escapes still spelled out, and has to decode both itself.
    const Finished sent = RunCli({"send", "127.0.0.1:" + std::to_string(device.Port()), "set",
                                  "\\\\x", "A\\r\\n", "--id", "77", "--local-port", "47111"});
    ASSERT_EQ(sent.status, 0) << sent.output;
    auto d = device.Receive(milliseconds(2000));
    ASSERT_TRUE(d);
    // Words joined by spaces; \\ gives one backslash, \r \n control bytes; LC_ALL=C gives 1252.
    EXPECT_EQ(d->bytes, Frame(77, 47111, ToBytes("set \\x A\r\n")));
    EXPECT_EQ(d->fromPort, 47111) << "sent from the reply port";

    // One datagram per line of standard input.
    const Finished lines =
        RunCli({"send", "127.0.0.1:" + std::to_string(device.Port()), "-"}, "first\\t\nsecond\r\n");
    // The input holds both kinds of line end, LF and CR LF; neither may reach the payload, while
    // the \t spelled out in the first line is decoded to a tab.
    ASSERT_EQ(lines.status, 0) << lines.output;
    auto first = device.Receive(milliseconds(2000));
    auto second = device.Receive(milliseconds(2000));
    ASSERT_TRUE(first && second);
    // The header is 12 bytes long. No id was asked for in this run, so only the payload behind the
    // header is compared.
    EXPECT_EQ(Bytes(first->bytes.begin() + 12, first->bytes.end()), ToBytes("first\t"));
    EXPECT_EQ(Bytes(second->bytes.begin() + 12, second->bytes.end()), ToBytes("second"));
}

TEST(Cli, SendAwaitsTheAnswersAtItsReplyPort) {
    const int port = FreeUdpPort();
    netns::Simulator device({"", "127.0.0.1"}, {"--port", std::to_string(port)});
    // --count 1 ends the run at the first answer; without it the run could last for the whole 3
    // seconds of --await.
    const Finished answered = RunCli({"send", "127.0.0.1:" + std::to_string(port), "ping\\r",
                                      "--id", "5", "--await", "3", "--count", "1"});
    EXPECT_EQ(answered.status, 0) << answered.output;
    // The answer bears the id that was sent, 5, and names the simulator's own port as its reply
    // port.
    EXPECT_NE(answered.output.find("127.0.0.1:" + std::to_string(port) + " id 5 reply " +
                                   std::to_string(port) + ": ping\\r\n"),
              std::string::npos)
        << answered.output;

    // This socket is bound but never answers, so the datagram is delivered and the wait simply
    // runs out. That gives status 1, while a wrong command line gives 2.
    UdpPeer silent;
    const Finished none =
        RunCli({"send", "127.0.0.1:" + std::to_string(silent.Port()), "x", "--await", "0.3"});
    EXPECT_EQ(none.status, 1) << "no answer came";
}

TEST(Cli, ListenPrintsEachTerminalDatagramAsTheLogShowsIt) {
    UdpPeer sender;
    const int port = FreeUdpPort();
    // --seconds 20 is an upper limit of its own; the test normally ends the listener with Stop.
    // Standard error is not merged, so the lines read are those of standard output.
    ChildProcess listener({Cli(), "listen", "--port", std::to_string(port), "--seconds", "20"});
    ASSERT_NE(FirstLine(listener, sender, port), "");
    // Takes the lines of the remaining probes until 100 ms pass without one. A probe left over
    // would be read as the result of the datagrams sent below.
    while (!listener.ReadLine(milliseconds(100)).empty()) {
    }
    const std::string from = "127.0.0.1:" + std::to_string(sender.Port());
    // Three datagrams that must be dropped go first and the valid one last, so the next line read
    // is the valid one only if none of the three was printed.
    sender.SendTo(port, ToBytes("no magic at all, long enough"));
    sender.SendTo(port, Frame(1, 2, {}));               // header only
    // 2037 bytes and the 12 of the header make 2049, one more than the limit.
    sender.SendTo(port, Frame(1, 2, Bytes(2037, 'x'))); // over 2048 bytes
    sender.SendTo(port, Frame(9, 3863, {'h', 'i', 0x0D, 0x0A, 0x5C, 0x00, 0xE9, 0x1B, 0x9B}));
    // CR and LF become \r and \n, the backslash is doubled, the zero byte vanishes, E9 comes out
    // as C3 A9 in UTF-8, and 1B and 9B are written as \x1B and \x9B.
    EXPECT_EQ(listener.ReadLine(milliseconds(2000)),
              from + " id 9 reply 3863: hi\\r\\n\\\\\xC3\xA9\\x1B\\x9B")
        << "escapes as in the log, zero dropped, other control bytes never raw";
    EXPECT_EQ(listener.ReadLine(milliseconds(200)), "") << "the others are dropped";
    // Stop sends SIGTERM, and 0 means that the listener caught it and ended normally; a child
    // killed by the signal would give -1.
    EXPECT_EQ(listener.Stop(), 0);
}

TEST(Cli, ListenWritesJsonAndHexOnRequest) {
    UdpPeer sender;
    const int port = FreeUdpPort();
    ChildProcess listener(
        {Cli(), "listen", "--port", std::to_string(port), "--json", "--hex", "--seconds", "20"});
    ASSERT_NE(FirstLine(listener, sender, port), "");
    while (!listener.ReadLine(milliseconds(100)).empty()) {
    }
    // The largest id and the largest port, to show that neither turns negative or is cut.
    sender.SendTo(port, Frame(4294967295u, 65535, {'"', 'a', 0x0A}));
    // The text is escaped twice: the line feed becomes \n as in the log, and JSON then doubles
    // that backslash. The hex gives the raw bytes: 22, 61 and 0a.
    EXPECT_EQ(listener.ReadLine(milliseconds(2000)),
              "{\"from\":\"127.0.0.1\",\"port\":" + std::to_string(sender.Port()) +
                  ",\"id\":4294967295,\"reply_port\":65535,\"text\":\"\\\"a\\\\n\",\"hex\":"
                  "\"22610a\"}");
}

TEST(Cli, ExplainsItselfAndFailsInPlainWords) {
    // The text in says need only occur somewhere in the output, which has standard error merged in
    // by RunCli.
    struct Row {
        std::vector<std::string> args;
        std::string says;
        int status;
    };
    // Holds its port during the whole loop, so that the row that listens on it finds it taken.
    UdpPeer busy;
    // Help and version end with 0, refusals with 2. Texts of 256 characters are one over the limit
    // of 255, and this is tried with and without --every, since both must refuse it.
    const std::vector<Row> rows = {
        {{"--help"}, "usage: pelko-cli COMMAND", 0},
        {{"--version"}, "pelko-cli 1.0.0.1", 0},
        {{"send", "--help"}, "usage: pelko-cli send", 0},
        {{"listen", "--help"}, "usage: pelko-cli listen", 0},
        {{"discover", "--help"}, "usage: pelko-cli discover", 0},
        {{"listen", "--version"}, "pelko-cli 1.0.0.1", 0},
        {{}, "usage: pelko-cli COMMAND", 2},
        {{"frob"}, "no command frob", 2},
        {{"send", "127.0.0.1"}, "needs ADDRESS[:PORT] and TEXT", 2},
        {{"send", "127.0.0.1:70000", "x"}, "PORT must be a whole number from 1 to 65535", 2},
        {{"send", "0.0.0.0", "x"}, "cannot send to 0.0.0.0:3860: Cannot assign requested", 2},
        // The system would take an empty name for this host.
        {{"send", "", "x"}, "no address given", 2},
        {{"send", ":4000", "x"}, "no address given", 2},
        {{"discover", "--interface", "eth0", "--all-interfaces"}, "exclude each other", 2},
        {{"send", "127.0.0.1:9", std::string(256, 'a')}, "at most 255 bytes", 2},
        {{"send", "127.0.0.1:9", "x", "--await"}, "--await needs a value", 2},
        {{"listen", "--port", std::to_string(busy.Port())},
         "cannot listen on UDP port " + std::to_string(busy.Port()) + ": Address already in use",
         2},
        {{"discover", "--wait", "soon"}, "--wait must be a whole number", 2},
        {{"discover", "--bogus"}, "unknown option --bogus", 2},
        {{"send", "127.0.0.1:9", "x", "--every", "0"}, "--every must be a whole number from 1", 2},
        {{"send", "127.0.0.1:9", "x", "--every", "10", "--times", "-1"},
         "--times must be a whole number from 0",
         2},
        {{"send", "127.0.0.1:9", "x", "--times", "3"}, "--times goes with --every", 2},
        {{"send", "127.0.0.1:9", std::string(256, 'a'), "--every", "10"}, "at most 255 bytes", 2},
    };
    for (const Row& row : rows) {
        // The trace names a row by its first and last word; a row without words needs a name of
        // its own, as args[0] and back() do not exist there.
        SCOPED_TRACE(row.args.empty() ? "(nothing)" : row.args[0] + " " + row.args.back());
        const Finished run = RunCli(row.args);
        EXPECT_NE(run.output.find(row.says), std::string::npos) << run.output;
        EXPECT_EQ(run.status, row.status);
    }
}

// The datagrams that reach peer until none has come for a while.
std::vector<Bytes> Drain(const UdpPeer& peer, milliseconds quiet = milliseconds(500)) {
    std::vector<Bytes> got;
    // The wait starts anew after each datagram, so a long series is taken whole as long as no gap
    // reaches quiet. The 12 bytes of the header are left off.
    while (auto d = peer.Receive(quiet)) {
        got.push_back(Bytes(d->bytes.begin() + 12, d->bytes.end()));
    }
    return got;
}

TEST(Cli, SendEveryPacesTheLineAndSaysWhatItDid) {
    UdpPeer device;
    const std::string to = "127.0.0.1:" + std::to_string(device.Port());
    const Finished five = RunCli({"send", to, "tick\\r", "--every", "20", "--times", "5"});
    EXPECT_EQ(five.status, 0) << five.output;
    // Drain reads until it is quiet, so a sixth datagram would fail the comparison just as a
    // missing one would.
    EXPECT_EQ(Drain(device), std::vector<Bytes>(5, ToBytes("tick\r")));
    // Only the count is fixed; the numbers after it depend on the machine and are not compared.
    EXPECT_NE(five.output.find("pelko-cli send: 5 sent, "), std::string::npos) << five.output;
    EXPECT_NE(five.output.find(" late (answers not awaited)"), std::string::npos) << five.output;

    // With TEXT -, one line of standard input a tick, until its end.
    const Finished lines = RunCli({"send", to, "-", "--every", "10"}, "one\ntwo\r\nthree\n");
    // There is no --times here: the end of standard input ends the run, after three lines.
    EXPECT_EQ(lines.status, 0) << lines.output;
    // "two" ended in CR LF, and the CR must not be sent.
    EXPECT_EQ(Drain(device),
              (std::vector<Bytes>{ToBytes("one"), ToBytes("two"), ToBytes("three")}));
    EXPECT_NE(lines.output.find("3 sent"), std::string::npos) << lines.output;
}

TEST(Cli, SendEveryPrintsAnswersAsTheyComeAndStopsCleanlyOnCtrlC) {
    const int port = FreeUdpPort();
    netns::Simulator device({"", "127.0.0.1"}, {"--port", std::to_string(port)});
    const std::string to = "127.0.0.1:" + std::to_string(port);
    // Until the first answer, however long the pace would go on.
    const Finished first =
        RunCli({"send", to, "ping", "--every", "50", "--await", "2", "--count", "1"});
    // Without --times only the first answer ends this run. How many were sent until then depends
    // on timing, so just the number answered is checked.
    EXPECT_EQ(first.status, 0) << first.output;
    EXPECT_NE(first.output.find(": ping\n"), std::string::npos) << first.output;
    EXPECT_NE(first.output.find(", 1 answered, "), std::string::npos) << first.output;

    // Neither --times nor --count is given, so it goes on until it is interrupted.
    ChildProcess pinging({Cli(), "send", to, "again", "--every", "30", "--await", "1"}, true);
    // Three answers are read while the program still runs, which shows that it prints each as it
    // comes and does not hold them back until its end.
    for (int i = 0; i < 3; ++i) {
        EXPECT_NE(pinging.ReadLine(milliseconds(2000)).find(": again"), std::string::npos);
    }
    // The child is stopped first and its last output read afterwards from the pipe, which keeps
    // it; the summary must be there in spite of the interruption.
    const int status = pinging.Stop(SIGINT);
    const std::string rest = pinging.ReadAll(milliseconds(2000));
    EXPECT_EQ(status, 0) << rest;
    EXPECT_NE(rest.find("pelko-cli send: "), std::string::npos) << rest;
    EXPECT_NE(rest.find(" answered, "), std::string::npos) << rest;
}

TEST(Cli, AZeroWaitTakesWhatIsThereAndStopsAtOnce) {
    UdpPeer silent;
    // One clock for both runs: together they must stay under 5 seconds, starting the processes
    // included.
    const auto started = std::chrono::steady_clock::now();
    const Finished awaited =
        RunCli({"send", "127.0.0.1:" + std::to_string(silent.Port()), "x", "--await", "0"});
    const Finished listened =
        RunCli({"listen", "--port", std::to_string(FreeUdpPort()), "--seconds", "0"});
    // Sending without getting an answer is status 1 even when no time was given for one, while
    // listening for no time at all is a success.
    EXPECT_EQ(awaited.status, 1) << awaited.output;
    EXPECT_EQ(listened.status, 0) << listened.output;
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(5));
}

// A locale that is named but not installed is read as its name says (UTF-8 where it says
// nothing), and text that is not in the character set is never sent as question marks.
TEST(Cli, ReadsTextAsTheLocalesNameSaysAndRefusesWhatItCannotRead) {
    // The test needs a locale that this machine lacks. locale -a spells the character set as utf8,
    // so ru_RU.UTF-8 is looked for as ru_RU.utf8, and the first name not in the list is taken.
    const Finished installed = RunToEnd({"locale", "-a"});
    std::string absent;
    for (const char* name : {"ru_RU.UTF-8", "uk_UA.UTF-8", "bg_BG.UTF-8"}) {
        std::string plain = name;
        plain = plain.substr(0, plain.find('.')) + ".utf8";
        if (installed.output.find(plain) == std::string::npos) {
            absent = name;
            break;
        }
    }
    ASSERT_FALSE(absent.empty()) << "every Cyrillic locale tried is installed";
    // A Cyrillic word of six letters in UTF-8, two bytes each. In the code page it is sent in, it
    // has one byte a letter: CF F0 E8 E2 E5 F2.
    const std::string privet = "\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82";
    struct Row {
        const char* name;
        std::string variable;
        std::string text;
        int status;
        Bytes sent; // in the ANSI code page the locale's name gives
    };
    // The first two rows spell the same word in UTF-8 and in KOI8-R and expect the same six bytes,
    // so the input must have been read by the locale's name. FF FE is no valid UTF-8, and C3 A9 is
    // not ASCII; both are refused with status 2.
    const Row rows[] = {
        {"absent, UTF-8", "LANG=" + absent, privet, 0, {0xCF, 0xF0, 0xE8, 0xE2, 0xE5, 0xF2}},
        {"absent, KOI8-R",
         "LANG=ru_RU.KOI8-R",
         "\xF0\xD2\xC9\xD7\xC5\xD4",
         0,
         {0xCF, 0xF0, 0xE8, 0xE2, 0xE5, 0xF2}},
        {"installed", "LC_ALL=de_DE.UTF-8",
         "Gr\xC3\xBC\xC3\x9F"
         "e",
         0,
         ToBytes("Gr\xFC\xDF"
                 "e")},
        {"not UTF-8", "LC_ALL=C.UTF-8", "\xFF\xFE", 2, {}},
        {"not ASCII", "LC_ALL=C", "\xC3\xA9", 2, {}},
    };
    UdpPeer device;
    const std::string to = "127.0.0.1:" + std::to_string(device.Port());
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // LC_ALL overrides LC_CTYPE, and that overrides LANG. All three are removed first, so that
        // the row's one variable decides, whatever the tests were started with.
        const Finished sent = RunToEnd({"env", "-u", "LC_ALL", "-u", "LC_CTYPE", "-u", "LANG",
                                        row.variable, Cli(), "send", to, row.text});
        EXPECT_EQ(sent.status, row.status) << sent.output;
        // Where nothing should come, the full 2 seconds would be spent in vain. The program has
        // already ended by then, so 200 ms are enough.
        auto d = device.Receive(milliseconds(row.status == 0 ? 2000 : 200));
        if (row.status == 0) {
            ASSERT_TRUE(d);
            EXPECT_EQ(Bytes(d->bytes.begin() + 12, d->bytes.end()), row.sent);
        } else {
            EXPECT_FALSE(d) << "nothing was sent";
            // The refusal has to be explained as well, not just shown by the status.
            EXPECT_NE(sent.output.find("is not "), std::string::npos) << sent.output;
        }
    }
}

// A locale whose character set is not UTF-8: the command line, standard input and what is
// printed are all in ISO-8859-1, and the text goes out in the code page as the window sends it.
TEST(Cli, ReadsAndWritesTheLocalesCharacterSet) {
    // The literal is split before the "e" because a hex escape takes in all hex digits that
    // follow: \xDFe would be read as one number.
    const std::string latin1Greeting = "Gr\xFC\xDF"
                                       "e";
    UdpPeer device;
    const std::string to = "127.0.0.1:" + std::to_string(device.Port());
    const Finished sent =
        RunToEnd({"env", "LC_ALL=de_DE.ISO-8859-1", Cli(), "send", to, latin1Greeting});
    ASSERT_EQ(sent.status, 0) << sent.output;
    // The same greeting through standard input, which is read by another way than the command
    // line. The timeout is written out only because the input comes after it.
    const Finished piped = RunToEnd({"env", "LC_ALL=de_DE.ISO-8859-1", Cli(), "send", to, "-"},
                                    milliseconds(10000), latin1Greeting + "\n");
    ASSERT_EQ(piped.status, 0) << piped.output;
    // Both datagrams must carry the same bytes, so their order does not matter.
    for (int i = 0; i < 2; ++i) {
        auto d = device.Receive(milliseconds(2000));
        ASSERT_TRUE(d);
        EXPECT_EQ(Bytes(d->bytes.begin() + 12, d->bytes.end()), ToBytes("Gr\xFC\xDF"
                                                                        "e"))
            << "code page 1252, as the window sends it";
    }

    const int port = FreeUdpPort();
    UdpPeer sender;
    ChildProcess listener({"env", "LC_ALL=de_DE.ISO-8859-1", Cli(), "listen", "--port",
                           std::to_string(port), "--seconds", "20"});
    ASSERT_NE(FirstLine(listener, sender, port), "");
    while (!listener.ReadLine(milliseconds(100)).empty()) {
    }
    // E9 exists in ISO-8859-1 and comes out as that single byte, not as the two of UTF-8; 80 is
    // written as an escape.
    sender.SendTo(port, Frame(1, 2, {0xE9, 0x80}));
    EXPECT_EQ(listener.ReadLine(milliseconds(2000)),
              "127.0.0.1:" + std::to_string(sender.Port()) + " id 1 reply 2: \xE9\\x80")
        << "e acute in ISO-8859-1; a C1 control byte never raw";

    // The next listener binds the same port, so this one has to be gone first; Stop returns after
    // its end.
    listener.Stop();
    // Started without LC_ALL set here, so it runs in the locale of the test program itself.
    ChildProcess jsonListener(
        {Cli(), "listen", "--port", std::to_string(port), "--json", "--seconds", "20"});
    ASSERT_NE(FirstLine(jsonListener, sender, port), "");
    // The new listener was sent probes of its own, and these have to be read off before the real
    // datagram is sent.
    while (!jsonListener.ReadLine(milliseconds(100)).empty()) {
    }
    sender.SendTo(port, Frame(1, 2, {0xE9}));
    EXPECT_NE(jsonListener.ReadLine(milliseconds(2000)).find("\"text\":\"\\u00e9\""),
              std::string::npos)
        << "JSON is ASCII, whatever the character set";
}
