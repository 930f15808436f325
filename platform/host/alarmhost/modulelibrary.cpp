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
    auto* library = new QLibrary(QDir(directory).filePath(entry.libraryName));
    if (!library->load()) {
        loaded.error = library->errorString();
        delete library;
        return loaded;
    }
    using InstanceFunction = TERN_BASE_MODULE::ModuleInitialization& (*)();
    const QByteArray symbol = instanceSymbol(entry.moduleClass);
    auto instance = reinterpret_cast<InstanceFunction>(library->resolve(symbol.constData()));
    if (!instance) {
        loaded.error = QStringLiteral("%1 exports no %2").arg(library->fileName(), QString::fromLatin1(symbol));
        return loaded;
    }
    // The accessor returns the module class, whose first base is ModuleInitialization; the
    // meta-object check confirms it before the host calls any module operation.
    QObject* object = &instance();
    loaded.module = qobject_cast<TERN_BASE_MODULE::ModuleInitialization*>(object);
    if (!loaded.module)
        loaded.error = QStringLiteral("%1 is not a module initialisation object").arg(entry.moduleClass);
    return loaded;
}

} // namespace ALARMHOST
