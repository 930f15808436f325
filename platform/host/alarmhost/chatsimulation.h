#pragma once

#include <QJsonObject>

namespace ALARMHOST {

// Sets up the Bellwire stand-in's chat manager from the "chatSimulation" member of the
// host's data file, so a demo shows failures and losses as well as calls that work:
//   {"answerDelayMs": 600,
//    "devices": {"dev-004": {"answer": 5}, "dev-006": {"lossAfterMs": 8000}}}
// "answer" is the result code of every voice-channel request to the device (0: built);
// "lossAfterMs" loses a built channel that long after it was built.
void configureChatSimulation(const QJsonObject& config);

} // namespace ALARMHOST
