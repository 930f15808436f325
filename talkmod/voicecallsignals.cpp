/*
 * Defines only the hub's private constructor, callable by the befriended singleton template.
 */
#include "voicecallsignals.h"

namespace TALKMOD_MODULE {

VoiceCallSignals::VoiceCallSignals(QObject* parent)
    : QObject(parent)
{
}

} // namespace TALKMOD_MODULE
