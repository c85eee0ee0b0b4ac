// The command line of sorvel-cli: the options every command may take, the
// parse that puts a command's fixed arguments before its options (so they
// may stand anywhere after the command name), and the usage texts.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "tools/sorvel-cli/Commands.h"

namespace sorvel_cli {

// The command being run, for the usage printed after an option it rejects.
void SetCurrentCommand(const Command* command);

// Options that take a value are written "--name VALUE" or "--name=VALUE".
struct Option {
  const char* name;
  const char* value;  // the value's placeholder for the usage text; null for a flag
  const char* help;
};
const Option* FindOption(const char* name);

struct ParsedLine {
  // The fixed arguments in order, then each option given ("--name" and its
  // value as two items), in the order given; they point into `storage`.
  std::vector<char*> args;
  bool help = false;  // --help or -h before any "--"
  std::vector<std::string> storage;
};

// Sorts a command's arguments into `out`. False after printing why and the
// command's usage to standard error: an option the command does not take, a
// value missing, or too few or too many fixed arguments.
bool ParseCommandLine(const Command& command, int argc, char** argv, ParsedLine* out);

// The usage of one command (its form, what it prints and its options), and
// of the program (every command, one line each).
void PrintCommandUsage(const Command& command, FILE* out);
void PrintUsage(const Command* commands, size_t count, FILE* out);

// For a command's own parse of its options: an option it does not take for
// this kind of book. Prints why and the command's usage; answers 2.
int RejectOption(const char* option);

}  // namespace sorvel_cli
