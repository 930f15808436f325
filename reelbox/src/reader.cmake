# Sources of the reading side (MP4 reader, index reader). Kept in its own list so the
# reading side can grow without touching the writer's build description.
#   REELBOX_READER_CORE_SOURCES  internal units, linked into reelbox_core
#   REELBOX_READER_API_SOURCES   the exported C functions of the readers
set(REELBOX_READER_CORE_SOURCES
    src/byte_reader.h
    src/frame_output.h
    src/input_file.cpp src/input_file.h
    src/kix_reader.cpp src/kix_reader.h
    src/box_walker.cpp src/box_walker.h
    src/fragment_boxes.cpp src/fragment_boxes.h
    src/mp4_boxes.cpp src/mp4_boxes.h
    src/sample_lookup.cpp src/sample_lookup.h
    src/mp4_unpacker.cpp src/mp4_unpacker.h
    src/param_set_prefix.cpp src/param_set_prefix.h)
set(REELBOX_READER_API_SOURCES src/reader_api.cpp)
