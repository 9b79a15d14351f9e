// The command lines of the companion programs: options read the same way by each of them.
#pragma once

#include <functional>
#include <initializer_list>
#include <stdexcept>

namespace tools {

// A wrong command line or a failed system call, told in plain words; the program ends with 2.
struct Failure : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// One option: its long name, whether it takes a value, its letter.
struct Option {
    const char* name;
    bool takesValue;
    int letter;
};

// Reads the options of argv (getopt_long: "--name value", "--name=value"; "--" ends them) and
// hands each to take(letter, value); --help prints usage, --version "program VERSION". Returns
// the index of the first operand, or -1 when --help or --version was answered. A wrong or
// incomplete option is a Failure.
int ParseOptions(int argc, char** argv, const char* program, std::initializer_list<Option> options,
                 const char* usage, const std::function<void(int letter, const char* value)>& take);
// A Failure unless argv has no operands from first on.
void NoOperands(int argc, char** argv, int first);

} // namespace tools
