// Rebuilds the MP4 file of a package that was never closed (a recorder killed, crashed or cut
// from power): such a file holds its media data but no movie box. Its frame index lists each
// frame's place, size, time and key flag, and the parameter sets; every frame it lists whose
// bytes lie wholly in the media data is packed again, in the order it was written, by the
// packager itself, so the new file has the boxes a closed package would have had.
#ifndef REELBOX_MP4_RECORDING_REPAIR_H
#define REELBOX_MP4_RECORDING_REPAIR_H

namespace REELBOX {

struct RepairCounts {
    int videoFrames = 0;
    int audioFrames = 0;
};

// One of the RB_REPAIR_* results of reelbox.h; `counts` holds the frames written to outPath.
// Nothing is written unless the result is RB_REPAIR_DONE. Throws nothing.
int repairRecording(const char *mp4Path, const char *indexPath, const char *outPath,
                    RepairCounts *counts) noexcept;

} // namespace REELBOX

#endif
