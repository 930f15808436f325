# Builds one layering probe of the build tree BUILD_DIR: TARGET, a file that only includes
# HEADER. EXPECT "builds" wants it built; "refused" wants it to fail for want of HEADER.
execute_process(COMMAND ${CMAKE_COMMAND} --build ${BUILD_DIR} --target ${TARGET}
                RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE out)
if(EXPECT STREQUAL "builds")
    if(NOT status EQUAL 0)
        message(FATAL_ERROR "${HEADER} should be reachable from ${TARGET}:\n${out}")
    endif()
    return()
endif()
if(status EQUAL 0)
    message(FATAL_ERROR "${HEADER} is reachable from ${TARGET}, against the layering")
endif()
string(FIND "${out}" "${HEADER}: No such file" at)
if(at EQUAL -1)
    message(FATAL_ERROR "${TARGET} failed, but not for want of ${HEADER}:\n${out}")
endif()
