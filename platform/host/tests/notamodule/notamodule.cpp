// A library that exports the voice-call module's accessor,
// ZOCOMMON::ZoSingleton<TALKMOD_MODULE::VoiceCallModuleInit>::_instance(), whose object is
// no module at all: plain data where a module object's virtual table pointer would be. A
// host that treats it as a QObject calls through that "pointer" and crashes.
#include "zosingleton.h"

#include <cstdint>

namespace TALKMOD_MODULE {

struct VoiceCallModuleInit
{
    std::uintptr_t words[4] = {0x10, 0x20, 0x30, 0x40};
};

} // namespace TALKMOD_MODULE

template class ZOCOMMON::ZoSingleton<TALKMOD_MODULE::VoiceCallModuleInit>;
