#pragma once

#include <QtGlobal>

// What the host links against carries this mark (a Windows build exports exactly that).
#if defined(ATLASMOD_LIBRARY)
#define ATLASMOD_EXPORT Q_DECL_EXPORT
#else
#define ATLASMOD_EXPORT Q_DECL_IMPORT
#endif
