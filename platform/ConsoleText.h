// Text as a command-line program meets it: its arguments and standard input come in the user's
// character set, and what it prints must reach the terminal in the terminal's.
#pragma once

#include "platform/CString.h"

#include <cstdio>
#include <optional>
#include <string>

enum class ConsoleSource { Arguments, StandardInput };

// Decodes bytes from the command line or standard input: in the locale's character set on
// POSIX systems (LC_ALL, LC_CTYPE, LANG; where the named locale is not installed, the
// character set its name gives, else UTF-8); on Windows in the ANSI code page, or in the
// console's input code page when standard input is a console. Nothing when the bytes are not
// text in that character set.
std::optional<CString> ConsoleToText(const std::string& bytes, ConsoleSource source);
// The character set ConsoleToText reads, by name.
std::string ConsoleCharsetName(ConsoleSource source);

// Writes UTF-8 text to standard output or standard error: converted to the locale's character
// set on POSIX systems (what it lacks becomes '?'); on Windows as UTF-16 to a console, and as
// UTF-8 to a file or pipe.
void WriteConsoleText(std::FILE* stream, const std::string& utf8);
