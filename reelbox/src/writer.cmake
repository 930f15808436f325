# Sources of the writing side (MP4 writer, index writer), beside reader.cmake so that the
# fuzz targets build the same units as the library.
#   REELBOX_WRITER_CORE_SOURCES  internal units, linked into reelbox_core
#   REELBOX_WRITER_API_SOURCES   the exported C functions of the packager
set(REELBOX_WRITER_CORE_SOURCES
    src/byte_order.h
    src/kix_format.h
    src/output_file.cpp src/output_file.h
    src/box_builder.cpp src/box_builder.h
    src/hevc_config.cpp src/hevc_config.h
    src/decoder_config.cpp src/decoder_config.h
    src/sample_table_builder.cpp src/sample_table_builder.h
    src/fixed_ring.h
    src/video_timeline.cpp src/video_timeline.h
    src/index_writer.cpp src/index_writer.h
    src/mp4_writer.cpp src/mp4_writer.h)
set(REELBOX_WRITER_API_SOURCES src/api_package.cpp)
set(REELBOX_CODEC_SOURCES
    src/codec/nal_units.cpp src/codec/nal_units.h
    src/codec/bit_reader.cpp src/codec/bit_reader.h
    src/codec/h264_parameter_sets.cpp src/codec/h264_parameter_sets.h
    src/codec/h265_parameter_sets.cpp src/codec/h265_parameter_sets.h)
