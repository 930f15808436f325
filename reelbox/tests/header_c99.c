/* The public header compiles as strict C99; its layout assertions hold in C as well. */
#include "reelbox.h"

int reelbox_c99_record_sizes(void);

int reelbox_c99_record_sizes(void)
{
    RB_FrameRequest request = {0};
    RB_PackFrame frame = {0};
    request.streamType = RB_STREAM_VIDEO;
    frame.streamType = RB_STREAM_AUDIO;
    return (int)(sizeof(RB_MediaInfo) + sizeof(RB_IndexInfo)) + request.streamType +
           frame.streamType;
}
