// What every reelbox subcommand does with its command line: help, usage errors and
// files that cannot be opened.
#ifndef REELBOX_TOOLS_COMMAND_LINE_H
#define REELBOX_TOOLS_COMMAND_LINE_H

#include <string>

// The usage text of all subcommands, as `reelbox --help` prints it.
extern const char kReelboxUsage[];

// Prints "reelbox: MESSAGE" and a pointer to --help on one line to stderr; returns 2.
int usageError(const std::string &message);

// Whether any argument after the subcommand asks for help.
bool asksForHelp(int argc, char **argv);

// Whether `path` can be opened for reading; if not, says why on stderr.
bool canOpen(const char *path);

#endif
