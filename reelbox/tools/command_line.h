// What every reelbox subcommand does with its command line: help, usage errors and
// files that cannot be opened.
#ifndef REELBOX_TOOLS_COMMAND_LINE_H
#define REELBOX_TOOLS_COMMAND_LINE_H

#include <string>
#include <vector>

// The usage text of all subcommands, as `reelbox --help` prints it.
extern const char kReelboxUsage[];

// Prints "reelbox: MESSAGE" and a pointer to --help on one line to stderr; returns 2.
int usageError(const std::string &message);

// Whether any argument after the subcommand asks for help.
bool asksForHelp(int argc, char **argv);

// The arguments after the subcommand argv[0] of a command that takes "--index FILE"
// anywhere and at most `most` plain arguments, which go to `plain` in their order. An empty
// string, or what is wrong with them.
std::string parseIndexArguments(int argc, char **argv, size_t most, std::vector<std::string> *plain,
                                std::string *index);

// Whether `path` can be opened for reading; if not, says why on stderr.
bool canOpen(const char *path);

#endif
