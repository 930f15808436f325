#pragma once

#include <QtGlobal>

// The plug-in is built with hidden symbols; what the host links against carries this mark.
#if defined(ATLASMOD_LIBRARY)
#define ATLASMOD_EXPORT Q_DECL_EXPORT
#else
#define ATLASMOD_EXPORT Q_DECL_IMPORT
#endif
