// The repair subcommand of the reelbox tool.
#pragma once

// reelbox repair IN.mp4 [--index IN.kix] OUT.mp4
int runRepairCommand(int argc, char **argv);
