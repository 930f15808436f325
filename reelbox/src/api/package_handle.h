// The handle behind RB_Package. Shared by the exported packager functions and by tests
// that reach its writer (to lower the media-data limit).
#ifndef REELBOX_API_PACKAGE_HANDLE_H
#define REELBOX_API_PACKAGE_HANDLE_H

#include "mp4/mp4_writer.h"
#include "reelbox.h"

#include <memory>

struct RB_Package {
    std::unique_ptr<REELBOX::Mp4Writer> writer;
    bool full = false; // the last frame was refused because the file is full
};

#endif
