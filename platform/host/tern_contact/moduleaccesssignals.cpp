/*
 * Instantiates the request-signal singleton here, so the host and its modules share one instance.
 */
#include "moduleaccesssignals.h"

template class ZOCOMMON::ZoSingleton<TERN_CONTACT_MODULE::ModuleAccessSignals>;
