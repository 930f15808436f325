# The libFuzzer programs of every component, built one way: configure the whole tree with
# clang and -DWALLGRID_FUZZ=ON (scripts/fuzz does this in build-fuzz/). Every unit then
# carries the fuzzer's coverage hooks, ASan and UBSan; add_fuzzer() adds libFuzzer's main.
option(WALLGRID_FUZZ "Build the libFuzzer programs (clang; ASan and UBSan throughout)" OFF)
if(WALLGRID_FUZZ)
    add_compile_options(-fsanitize=fuzzer-no-link,address,undefined
        -fno-sanitize-recover=undefined -fno-omit-frame-pointer)
    add_link_options(-fsanitize=address,undefined)
endif()

# add_fuzzer(NAME SOURCES ... [LIBS ...] SEEDS folder [MAX_LEN bytes])
# Does nothing outside a fuzz build. The program lands in <build>/fuzzers/ beside NAME.seeds,
# which tells scripts/fuzz where the committed seeds are and how long an input may be.
function(add_fuzzer name)
    cmake_parse_arguments(F "" "SEEDS;MAX_LEN" "SOURCES;LIBS" ${ARGN})
    if(NOT WALLGRID_FUZZ)
        return()
    endif()
    if(NOT F_MAX_LEN)
        set(F_MAX_LEN 65536)
    endif()
    add_executable(${name} ${F_SOURCES})
    target_link_libraries(${name} PRIVATE ${F_LIBS})
    target_link_options(${name} PRIVATE -fsanitize=fuzzer)
    set_target_properties(${name} PROPERTIES AUTOMOC OFF
        RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/fuzzers)
    get_filename_component(seeds "${F_SEEDS}" ABSOLUTE BASE_DIR "${CMAKE_CURRENT_SOURCE_DIR}")
    file(WRITE ${CMAKE_BINARY_DIR}/fuzzers/${name}.seeds "${seeds}\n${F_MAX_LEN}\n")
endfunction()
