# Tests of the reading side; included by tests/CMakeLists.txt.
add_library(reelbox_reader_test_support STATIC reader_test_support.cpp reader_test_support.h)
target_link_libraries(reelbox_reader_test_support PUBLIC ${REELBOX_GTEST})
target_compile_definitions(reelbox_reader_test_support PUBLIC
    REELBOX_TEST_DATA_DIR="${CMAKE_CURRENT_SOURCE_DIR}/data")

function(reelbox_reader_test name)
    add_executable(${name} ${ARGN})
    target_link_libraries(${name} PRIVATE reelbox reelbox_reader_test_support)
    if(WIN32)
        target_link_options(${name} PRIVATE -static)
        # The DLL sits in the output folder beside the test program.
    endif()
    add_test(NAME ${name} COMMAND ${name})
endfunction()

reelbox_reader_test(reelbox_unpacker_test unpacker_test.cpp)
reelbox_reader_test(reelbox_roundtrip_test roundtrip_test.cpp)
target_link_libraries(reelbox_roundtrip_test PRIVATE reelbox_tool_units)
reelbox_reader_test(reelbox_kix_reader_test kix_reader_test.cpp)

# Decoding what `reelbox cat` writes needs ffmpeg: native builds only.
if(NOT CMAKE_CROSSCOMPILING)
    find_program(REELBOX_FFMPEG ffmpeg)
    find_program(REELBOX_FFPROBE ffprobe)
    if(REELBOX_FFMPEG AND REELBOX_FFPROBE)
        add_test(NAME reelbox_cat_decodes
            COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/cat_decodes.sh $<TARGET_FILE:reelbox-cli>
                    ${CMAKE_CURRENT_SOURCE_DIR})
    endif()
endif()

# Files muxed by ffmpeg (committed with what ffprobe reads from them), frame by frame.
reelbox_reader_test(reelbox_muxed_files_test muxed_files_test.cpp)

# Allocations of the reader units for files that claim more than they hold.
add_executable(reelbox_reader_memory_test reader_memory_test.cpp counting_allocator.cpp counting_allocator.h)
target_link_libraries(reelbox_reader_memory_test PRIVATE reelbox_mp4 reelbox_reader_test_support)
if(WIN32)
    target_link_options(reelbox_reader_memory_test PRIVATE -static)
endif()
add_test(NAME reelbox_reader_memory_test COMMAND reelbox_reader_memory_test)

# The packager's handle reached from inside (its exported functions linked in as objects,
# not through the shared library), to lower the media-data limit.
add_executable(reelbox_file_full_test file_full_test.cpp)
target_link_libraries(reelbox_file_full_test PRIVATE reelbox_api reelbox_reader_test_support)
target_compile_definitions(reelbox_file_full_test PRIVATE REELBOX_STATIC)
if(WIN32)
    target_link_options(reelbox_file_full_test PRIVATE -static)
endif()
add_test(NAME reelbox_file_full_test COMMAND reelbox_file_full_test)
