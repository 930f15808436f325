/*
 * Applies a JSON config to the chat manager simulator's singleton: an optional answer delay, with
 * negative values clamped to 0, and one voice script per device key.
 */
#include "chatsimulation.h"

#include "chatmgrsimulator.h"

namespace ALARMHOST {

void configureChatSimulation(const QJsonObject& config)
{
    BELLWIRE_SIM::ChatMgrSimulator& sim = BELLWIRE_SIM::chatMgrSimulator();
    if (config.contains("answerDelayMs"))
        sim.setAnswerDelay(std::chrono::milliseconds(qMax(0, config.value("answerDelayMs").toInt())));
    const QJsonObject devices = config.value("devices").toObject();
    for (auto it = devices.begin(); it != devices.end(); ++it) {
        const QJsonObject device = it.value().toObject();
        BELLWIRE_SIM::VoiceScript script;
        // Absent members default to ChatResult_Ok and -1, so {"lossAfterMs": 8000} still answers
        // Ok and then loses the channel.
        script.answer = device.value("answer").toInt(ChatResult_Ok);
        script.lossAfterMs = device.value("lossAfterMs").toInt(-1);
        sim.setDeviceScript(it.key().toStdString(), script);
    }
}

} // namespace ALARMHOST
