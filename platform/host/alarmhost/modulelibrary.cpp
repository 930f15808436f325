#include "modulelibrary.h"

#include "moduleinitialization.h"

#include <QDir>
#include <QLibrary>

namespace ALARMHOST {

QVector<ModuleEntry> ModuleLibraryLoader::knownModules()
{
    return {{QStringLiteral("talkmod"), QStringLiteral("TALKMOD_MODULE::VoiceCallModuleInit")},
            {QStringLiteral("atlasmod"), QStringLiteral("ATLASMOD_MODULE::MapModuleInit")}};
}

QByteArray ModuleLibraryLoader::instanceSymbol(const QString& moduleClass)
{
    // _ZN 8ZOCOMMON 11ZoSingleton I <N ns class E> E 9_instance E v
    QByteArray nested;
    const QStringList parts = moduleClass.split(QStringLiteral("::"), Qt::SkipEmptyParts);
    for (const QString& part : parts)
        nested += QByteArray::number(part.toUtf8().size()) + part.toUtf8();
    const QByteArray argument = parts.size() > 1 ? "N" + nested + "E" : nested;
    return "_ZN8ZOCOMMON11ZoSingletonI" + argument + "E9_instanceEv";
}

LoadedModule ModuleLibraryLoader::load(const QString& directory, const ModuleEntry& entry)
{
    LoadedModule loaded;
    loaded.entry = entry;
    // Not deleted: unloading a module library would destroy its singletons under the host.
    // An absolute path: for a relative one QLibrary reports only why its last name variant
    // failed ("cannot open shared object file"), not why the library that exists did.
    auto* library = new QLibrary(QDir(directory).absoluteFilePath(entry.libraryName));
    if (!library->load()) {
        loaded.error = library->errorString();
        delete library;
        return loaded;
    }
    // The accessor returns a reference: at the machine level, the object's address.
    using InstanceFunction = const void* (*)();
    const QByteArray symbol = instanceSymbol(entry.moduleClass);
    auto instance = reinterpret_cast<InstanceFunction>(library->resolve(symbol.constData()));
    if (!instance) {
        loaded.error = QStringLiteral("%1 exports no %2").arg(library->fileName(), QString::fromLatin1(symbol));
        return loaded;
    }
    // A module class derives from ModuleInitialization first, so its object and its base
    // share the address. Anything else is refused before it is used as an object: a cast
    // or a virtual call on it could crash the host.
    loaded.module = TERN_BASE_MODULE::ModuleInitialization::moduleAt(instance());
    if (!loaded.module)
        loaded.error = QStringLiteral("%1: %2 is not a module").arg(library->fileName(), entry.moduleClass);
    return loaded;
}

} // namespace ALARMHOST
