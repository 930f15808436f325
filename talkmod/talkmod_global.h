#pragma once

#include <QtGlobal>

// What the host links against carries this mark; the library exports nothing else (its
// symbols are hidden otherwise, as a Windows DLL exports only what is marked).
#if defined(TALKMOD_LIBRARY)
#define TALKMOD_EXPORT Q_DECL_EXPORT
#else
#define TALKMOD_EXPORT Q_DECL_IMPORT
#endif
