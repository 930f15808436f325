// The packager: writes a progressive MP4 file and, optionally, its frame-index file.
#ifndef REELBOX_MP4_WRITER_H
#define REELBOX_MP4_WRITER_H

#include "reelbox.h"

namespace REELBOX {

class Mp4Writer;

} // namespace REELBOX

#endif
