/*
 * Turns a program's option list into getopt_long's table and letter string, then walks argv and
 * passes what it finds to the caller's callback. Help and version are answered inside the loop,
 * while wrong input leaves as a Failure. The returned index is what NoOperands takes as first,
 * once the caller has ruled out -1.
 */
#include "tools/common/CommandLine.h"

#include <getopt.h>

#include <cstdio>
#include <string>
#include <vector>

namespace tools {

int ParseOptions(int argc, char** argv, const char* program, std::initializer_list<Option> options,
                 const char* usage,
                 const std::function<void(int letter, const char* value)>& take) {
    std::vector<option> table;
    // The leading colon makes getopt_long return ':' for a missing value, apart from '?' for an
    // unknown option.
    std::string letters = ":h";
    for (const Option& o : options) {
        table.push_back(
            {o.name, o.takesValue ? required_argument : no_argument, nullptr, o.letter});
        letters += static_cast<char>(o.letter);
        letters += o.takesValue ? ":" : "";
    }
    table.push_back({"help", no_argument, nullptr, 'h'});
    table.push_back({"version", no_argument, nullptr, 'V'});
    table.push_back({nullptr, 0, nullptr, 0});
    opterr = 0;
    // getopt keeps its position in a global, so a second call would otherwise go on where the
    // first stopped.
    optind = 1;
    for (int c; (c = getopt_long(argc, argv, letters.c_str(), table.data(), nullptr)) != -1;) {
        if (c == 'h') {
            std::fputs(usage, stdout);
            return -1;
        }
        if (c == 'V') {
            std::printf("%s %s\n", program, PELKO_VERSION);
            return -1;
        }
        const std::string option = argv[optind - 1];
        if (c == ':') {
            throw Failure(option + " needs a value (see --help)");
        }
        if (c == '?') {
            throw Failure("unknown option " + option + " (see --help)");
        }
        take(c, optarg);
    }
    return optind;
}

void NoOperands(int argc, char** argv, int first) {
    if (first < argc) {
        throw Failure("unexpected argument \"" + std::string(argv[first]) + "\" (see --help)");
    }
}

} // namespace tools
