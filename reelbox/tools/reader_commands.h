// The reading subcommands of the reelbox tool.
#pragma once

// reelbox info FILE.mp4 [--index FILE.kix]
int runInfoCommand(int argc, char **argv);
// reelbox cat FILE.mp4 [--index FILE.kix] > OUT.h264
int runCatCommand(int argc, char **argv);
