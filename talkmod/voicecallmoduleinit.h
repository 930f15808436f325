#pragma once

#include "moduleinitialization.h"
#include "talkmod_global.h"
#include "zosingleton.h"

namespace TALKMOD_MODULE {
class VoiceCallModuleInit;
}

// The host resolves the module's accessor by name: it is instantiated, and exported, once in
// the plug-in.
extern template class TALKMOD_EXPORT ZOCOMMON::ZoSingleton<TALKMOD_MODULE::VoiceCallModuleInit>;

namespace TALKMOD_MODULE {

// The module object the host reaches through the exported
// ZOCOMMON::ZoSingleton<VoiceCallModuleInit>::_instance(). Creating it creates the
// business, which registers with the chat manager and listens for the host's requests.
class TALKMOD_EXPORT VoiceCallModuleInit : public TERN_BASE_MODULE::ModuleInitialization,
                                           public ZOCOMMON::ZoSingleton<VoiceCallModuleInit>
{
    Q_OBJECT
    friend class ZOCOMMON::ZoSingleton<VoiceCallModuleInit>;

public:
    void recoveryToInitialState() override;
    // Installs the module's translation and style sheet.
    void moduleInit() override;

protected:
    void init() override;

private:
    explicit VoiceCallModuleInit(QObject* parent = nullptr);
    ~VoiceCallModuleInit() override;
};

} // namespace TALKMOD_MODULE
