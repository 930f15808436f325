/*
 * Stores the main window in a guarded pointer, which turns null when the window is destroyed.
 */
#include "moduleformmoduleinit.h"

template class ZOCOMMON::ZoSingleton<TERN_MODULEFORM_MODULE::ModuleFormModuleInit>;

namespace TERN_MODULEFORM_MODULE {

void ModuleFormModuleInit::setMainWindow(QWidget* mainWindow)
{
    m_mainWindow = mainWindow;
}

} // namespace TERN_MODULEFORM_MODULE
