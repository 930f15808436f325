// Test helper: an H.264 stream of field pictures (PAFF), built from the syntax: every frame
// coded as two fields, each field one I slice of I_PCM macroblocks, so that its pictures are
// known exactly and every decoder reads them.
#ifndef REELBOX_TESTS_FIELD_STREAM_H
#define REELBOX_TESTS_FIELD_STREAM_H

#include "package_fixture.h"

namespace REELBOX {
namespace test {

struct FieldStreamOptions {
    int frames = 30;
    int keyInterval = 10;     // an IDR every this many frames
    int orderCountType = 0;   // pic_order_cnt_type: 0 or 2
    bool delimiters = false;  // an access-unit delimiter in front of every field
    bool bottomFirst = false; // the bottom field of each frame first
    int dropField = -1;       // a field (0-based, in decoding order) left out
};

// 64x64 pixels; SPS and PPS in front of each IDR; 4-byte start codes.
Bytes fieldStream(const FieldStreamOptions &options);

} // namespace test
} // namespace REELBOX

#endif
