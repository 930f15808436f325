# Sources of the reading side (MP4 reader, index reader). Kept in its own list so the
# reading side can grow without touching the writer's build description.
#   REELBOX_READER_CORE_SOURCES  internal units, linked into reelbox_core
#   REELBOX_READER_API_SOURCES   the exported C functions of the readers
set(REELBOX_READER_CORE_SOURCES)
set(REELBOX_READER_API_SOURCES src/reader_stubs.cpp)
