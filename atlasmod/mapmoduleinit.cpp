/*
 * Module entry point the host drives: construction and init both create the MapBusiness singleton,
 * and moduleInit loads the module's translation and style sheet from resources.
 */
#include "mapmoduleinit.h"

#include "mapbusiness.h"

template class ZOCOMMON::ZoSingleton<ATLASMOD_MODULE::MapModuleInit>;

namespace ATLASMOD_MODULE {

MapModuleInit::MapModuleInit(QObject* parent)
    : ModuleInitialization(parent)
{
    MapBusiness::_instance();
}

MapModuleInit::~MapModuleInit() = default;

void MapModuleInit::recoveryToInitialState()
{
}

void MapModuleInit::moduleInit()
{
    loadTranslator(QStringLiteral(":/ts/Atlasmod_zh.qm"));
    loadStyleSheet(QStringLiteral(":/style/Atlasmod_style.qss"));
}

void MapModuleInit::init()
{
    MapBusiness::_instance();
}

} // namespace ATLASMOD_MODULE
