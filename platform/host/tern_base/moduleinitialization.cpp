/*
 * Keeps a process-wide, mutex-guarded set holding the addresses of live module objects. Each
 * object adds itself on construction and removes itself on destruction, so moduleAt can tell
 * whether an address is a live module by looking it up, without touching memory there. The three
 * module operations do nothing by default. The two loaders let a module install its translations
 * and style sheet on the application.
 */
#include "moduleinitialization.h"

#include <QApplication>
#include <QFile>
#include <QTranslator>

#include <mutex>
#include <set>

namespace TERN_BASE_MODULE {

namespace {

// The module objects alive in the process, by address.
struct ModuleRegistry
{
    std::mutex mutex;
    std::set<const void*> modules;
};

ModuleRegistry& registry()
{
    // Created on first use, so it exists before any module constructor needs it, whatever order
    // the libraries' statics are initialised in.
    static ModuleRegistry instance;
    return instance;
}

} // namespace

ModuleInitialization::ModuleInitialization(QObject* parent)
    : QObject(parent)
{
    ModuleRegistry& modules = registry();
    const std::lock_guard<std::mutex> lock(modules.mutex);
    modules.modules.insert(this);
}

ModuleInitialization::~ModuleInitialization()
{
    ModuleRegistry& modules = registry();
    const std::lock_guard<std::mutex> lock(modules.mutex);
    modules.modules.erase(this);
}

ModuleInitialization* ModuleInitialization::moduleAt(const void* address)
{
    ModuleRegistry& modules = registry();
    const std::lock_guard<std::mutex> lock(modules.mutex);
    const auto it = modules.modules.find(address);
    // Every stored address came from this, so casting it back gives the original object; the cast
    // happens only after the lookup matched.
    return it == modules.modules.end() ? nullptr : static_cast<ModuleInitialization*>(const_cast<void*>(*it));
}

void ModuleInitialization::recoveryToInitialState()
{
}

void ModuleInitialization::moduleInit()
{
}

void ModuleInitialization::init()
{
}

bool ModuleInitialization::loadTranslator(const QString& path)
{
    // The translator is a child of the module object: it stays installed for the
    // module's life and leaves the application's list when the object goes.
    auto* translator = new QTranslator(this);
    // A translator that failed to load is deleted at once instead of lingering as a child.
    if (!translator->load(path)) {
        delete translator;
        return false;
    }
    return QCoreApplication::installTranslator(translator);
}

bool ModuleInitialization::loadStyleSheet(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const QString rules = QString::fromUtf8(file.readAll());
    auto* app = qobject_cast<QApplication*>(QCoreApplication::instance());
    // Without a QApplication there are no widget style sheets, so nothing is appended.
    if (!app)
        return false;
    // The newline keeps the last rule of the existing sheet apart from the first new one.
    app->setStyleSheet(app->styleSheet() + QLatin1Char('\n') + rules);
    return true;
}

} // namespace TERN_BASE_MODULE
