// Movie fragments ("moof"): the runs of each track fragment with their samples' place in
// the file resolved (base data offset, data offset, the runs before) and their defaults
// filled in from "tfhd" and the movie's "trex".
#pragma once

#include "boxes/box_walker.h"
#include "boxes/movie_boxes.h"

#include <vector>

namespace REELBOX {

struct TrackExtends
{
    uint32_t trackId = 0;
    SampleDefaults defaults;
};

struct FragmentRun
{
    uint32_t trackId;
    TrackRun run;
};

bool parseTrackExtends(ByteReader r, TrackExtends *extends);

// Appends the runs of one movie fragment to `runs`; false, with nothing appended, when a box
// of the fragment cannot be read.
bool parseMovieFragment(LeafLoader &loader, const FileBox &moof, const std::vector<TrackExtends> &extends,
                        std::vector<FragmentRun> *runs);

} // namespace REELBOX
