// pelko-cli: discover, send and listen from the command line.
#include "tools/cli/Cli.h"

#include <cstdio>
#include <cstring>

namespace {

// Looks up the command named by the first argument in a fixed table and runs it. Requests for help
// and the version are answered before the search. The matching function gets the remaining
// arguments, and its return value becomes the exit status of the program. A Failure it throws ends
// here as one line on standard error and status 2.
const char kUsage[] =
    "usage: pelko-cli COMMAND [options]\n"
    "The Pelko terminal's jobs for scripts: Zarvo devices over UDP.\n"
    "\n"
    "  discover   broadcast one discovery request and list the devices that answer\n"
    "  send       send a line of text (\\n \\r \\t \\\\ escapes) to a device, and await answers\n"
    "  listen     print every terminal datagram that arrives on a port\n"
    "  read       print the messages of capture files (Pelko's, tcpdump's, Wireshark's)\n"
    "  replay     send the terminal datagrams of a capture again, at their original pace\n"
    "\n"
    "pelko-cli COMMAND --help tells more. Exit status: 0 done, 1 no device answered, no answer\n"
    "came or no message passed, 2 the command could not run.\n";

} // namespace

int main(int argc, char** argv) {
    // A missing command is an error, so the usage goes to standard error with status 2; asked for
    // with --help, the same text goes to standard output with status 0.
    if (argc < 2) {
        std::fputs(kUsage, stderr);
        return cli::kFailed;
    }
    const char* command = argv[1];
    if (std::strcmp(command, "--help") == 0 || std::strcmp(command, "-h") == 0) {
        std::fputs(kUsage, stdout);
        return cli::kDone;
    }
    if (std::strcmp(command, "--version") == 0) {
        std::printf("pelko-cli %s\n", PELKO_VERSION);
        return cli::kDone;
    }
    struct Entry {
        const char* name;
        int (*run)(int, char**);
    };
    const Entry commands[] = {{"discover", cli::Discover},
                              {"send", cli::Send},
                              {"listen", cli::Listen},
                              {"read", cli::Read},
                              {"replay", cli::Replay}};
    for (const Entry& entry : commands) {
        if (std::strcmp(command, entry.name) == 0) {
            try {
                // The command sees itself as argv[0].
                return entry.run(argc - 1, argv + 1);
            } catch (const cli::Failure& failure) {
                // Failure is the type caught here, so a command reports whatever stops it as one;
                // the name in front tells a script's log which command it was.
                std::fprintf(stderr, "pelko-cli %s: %s\n", command, failure.what());
                return cli::kFailed;
            }
        }
    }
    std::fprintf(stderr, "pelko-cli: no command %s (see pelko-cli --help)\n", command);
    return cli::kFailed;
}
