#pragma once

#include "moduleinitialization.h"
#include "zosingleton.h"

#include <QPointer>
#include <QWidget>

namespace TERN_MODULEFORM_MODULE {
class ModuleFormModuleInit;
}

// The one instance is in this library (also for modules built with hidden symbols).
extern template class ZOCOMMON_SHARED_INSTANCE ZOCOMMON::ZoSingleton<TERN_MODULEFORM_MODULE::ModuleFormModuleInit>;

namespace TERN_MODULEFORM_MODULE {

// The host's window module: knows the main window, which modules use to place their own
// windows beside it.
class ModuleFormModuleInit : public TERN_BASE_MODULE::ModuleInitialization,
                             public ZOCOMMON::ZoSingleton<ModuleFormModuleInit>
{
    Q_OBJECT
    friend class ZOCOMMON::ZoSingleton<ModuleFormModuleInit>;

public:
    void setMainWindow(QWidget* mainWindow);
    // The host's main window, or null before the host has one (or after it is gone).
    QWidget* getMainWindow() const { return m_mainWindow; }

private:
    ModuleFormModuleInit() = default;

    QPointer<QWidget> m_mainWindow;
};

} // namespace TERN_MODULEFORM_MODULE
