#pragma once

#include <QString>
#include <QVector>

namespace TERN_BASE_MODULE {
class ModuleInitialization;
}

namespace ALARMHOST {

// One module library the host knows: the library's base name ("talkmod") and the
// qualified name of its initialisation class, whose singleton accessor the library exports.
struct ModuleEntry
{
    QString libraryName;
    QString moduleClass;
};

// The outcome of loading one module library.
struct LoadedModule
{
    ModuleEntry entry;
    TERN_BASE_MODULE::ModuleInitialization* module = nullptr;  // null when loading failed
    QString error;
};

// Loads module libraries at run time and reaches each module object through the library's
// exported ZOCOMMON::ZoSingleton<Class>::_instance(). Libraries stay loaded for the life of
// the process: the modules' singletons live until exit.
class ModuleLibraryLoader
{
public:
    // The modules this host ships with: the voice call and the map.
    static QVector<ModuleEntry> knownModules();

    // The exported (Itanium-decorated) name of ZOCOMMON::ZoSingleton<moduleClass>::_instance(),
    // for moduleClass spelled "NAMESPACE::Class".
    static QByteArray instanceSymbol(const QString& moduleClass);

    // Loads directory/lib<libraryName>.so (or the platform's equivalent; a relative
    // directory is taken from the current one), calls its _instance() and checks that what
    // it returns is a live ModuleInitialization. Never throws; failure is reported in
    // LoadedModule::error.
    static LoadedModule load(const QString& directory, const ModuleEntry& entry);
};

} // namespace ALARMHOST
