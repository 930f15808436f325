#pragma once

// A Relaydesk SDK that only records: for unit tests of code that drives the SDK. A test
// links the object library relaydesk_recording instead of the real library (relaydesk),
// so these four exported functions are the only SDK it has.
//
// Every SDK call is logged as one text, e.g. "setWallSize(2,6)" or
// "setScreenOrder([2,0,1],3)". With RELAYDESK_RECORDING_LOG set, each text is also appended
// as a line to that file (for checks after the process has ended); with
// RELAYDESK_RECORDING_NO_OBJECT=1, GetWallgrid yields null.

#include "relaydesk.h"

#include <string>
#include <vector>

namespace relaydesk_recording {

// The SDK calls so far, in order, from every thread.
std::vector<std::string> calls();
void clearCalls();
// Puts an outside event into the same sequence, to check order against SDK calls.
void note(const std::string& event);
// The entries of the last setScreenChannels, copied as passed (count entries).
std::vector<RelaydeskChannelEntry> lastChannelEntries();

// The object GetWallgrid handed out (null before, or when it yields none).
MatrixWallControl* wall();
// Call the registered callbacks, as the SDK's thread would; false when none is set.
bool fireConnectState(int status);
bool fireLayout(const RelaydeskLayoutReport& report);

} // namespace relaydesk_recording
