#pragma once

#include <QObject>
#include <QString>

namespace TERN_BASE_MODULE {

// Base of every module's initialisation object. The host gets a module's object from the
// module library's exported ZoSingleton<...>::_instance() and calls the three module
// operations on it: moduleInit() once after loading, init() after that, and
// recoveryToInitialState() whenever the host returns to its initial state.
class ModuleInitialization : public QObject
{
    Q_OBJECT

public:
    ~ModuleInitialization() override;

    // The module object whose base lives at this address, or null when none does. The host
    // asks this before it uses what a library's accessor returned as an object: it reads
    // nothing at the address, so whatever the library handed out cannot crash the host.
    static ModuleInitialization* moduleAt(const void* address);

    virtual void recoveryToInitialState();
    virtual void moduleInit();
    // Public here so the host can call it through the base; modules may narrow it.
    virtual void init();

protected:
    explicit ModuleInitialization(QObject* parent = nullptr);

    // Installs the translation file (a resource path) on the application: afterwards the
    // module's contexts are translated from it. False when the file cannot be loaded.
    bool loadTranslator(const QString& path);
    // Appends the style sheet (a resource path) to the application's, so its rules apply
    // to the module's widgets next to the host's own. False when the file cannot be read.
    bool loadStyleSheet(const QString& path);
};

} // namespace TERN_BASE_MODULE
