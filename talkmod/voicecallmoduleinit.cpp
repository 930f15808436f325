#include "voicecallmoduleinit.h"

#include "voicecallbusiness.h"

// The host finds the module object through this accessor: emit it from the library.
template class ZOCOMMON::ZoSingleton<TALKMOD_MODULE::VoiceCallModuleInit>;

namespace TALKMOD_MODULE {

VoiceCallModuleInit::VoiceCallModuleInit(QObject* parent)
    : ModuleInitialization(parent)
{
    VoiceCallBusiness::_instance();
}

VoiceCallModuleInit::~VoiceCallModuleInit() = default;

void VoiceCallModuleInit::recoveryToInitialState()
{
}

void VoiceCallModuleInit::moduleInit()
{
    loadTranslator(QStringLiteral(":/ts/Talkmod_zh.qm"));
    loadStyleSheet(QStringLiteral(":/style/Talkmod_style.qss"));
}

void VoiceCallModuleInit::init()
{
    VoiceCallBusiness::_instance();
}

} // namespace TALKMOD_MODULE
