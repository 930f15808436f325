#pragma once

#include "atlasmod_global.h"
#include "moduleinitialization.h"
#include "zosingleton.h"

namespace ATLASMOD_MODULE {
class MapModuleInit;
}

// The host resolves the module's accessor by name: it is instantiated, and exported, once in
// the plug-in.
extern template class ATLASMOD_EXPORT ZOCOMMON::ZoSingleton<ATLASMOD_MODULE::MapModuleInit>;

namespace ATLASMOD_MODULE {

// The map module as the host sees it: the host reaches it through the exported
// ZoSingleton<MapModuleInit>::_instance() and calls the three module operations.
class ATLASMOD_EXPORT MapModuleInit : public TERN_BASE_MODULE::ModuleInitialization,
                                      public ZOCOMMON::ZoSingleton<MapModuleInit>
{
    Q_OBJECT
    friend class ZOCOMMON::ZoSingleton<MapModuleInit>;

public:
    void recoveryToInitialState() override;
    void moduleInit() override;

protected:
    void init() override;

private:
    explicit MapModuleInit(QObject* parent = nullptr);
    ~MapModuleInit() override;
};

} // namespace ATLASMOD_MODULE
