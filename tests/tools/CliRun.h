// Runs the pelko-cli of the build, which lies beside the simulator.
#pragma once

#include "tests/support/ChildProcess.h"

#include <cstdlib>
#include <string>
#include <vector>

namespace test {

inline std::string Cli() {
    const std::string simulator = std::getenv("PELKO_SIMULATOR");
    return simulator.substr(0, simulator.rfind('/') + 1) + "pelko-cli";
}

inline Finished RunCli(std::vector<std::string> args, const std::string& input = "") {
    args.insert(args.begin(), Cli());
    return RunToEnd(args, std::chrono::milliseconds(20000), input);
}

} // namespace test
