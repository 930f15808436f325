# Checks which of Wallgrid's layers includes which (run by ctest as wallgrid_layers):
#   widgets/  includes nothing of Wallgrid but widgets/;
#   core/     includes core/ and widgets/;
#   servers/  includes core/, widgets/ and servers/;
#   stage/    includes core/, widgets/ and stage/ - and the workspace (stage/wallgridwt),
#             which holds the server strip, includes servers/ for it;
#   only the start-up wiring (core/wallgridinit.cpp, and the main window's form, which
#   embeds the workspace) includes stage/.
# Forms count too: a custom widget's <header> is included by the generated code.
# Usage: cmake -DWALLGRID_DIR=<wallgrid source folder> -P check_layers.cmake
cmake_minimum_required(VERSION 3.16)
set(allowed_widgets widgets)
set(allowed_core core widgets)
set(allowed_servers core widgets servers)
set(allowed_stage core widgets stage)
set(exceptions
    "stage/wallgridwt.cpp:servers"
    "core/wallgridinit.cpp:stage"
    "core/mainwindow.ui:stage")

set(violations "")
foreach(layer widgets core servers stage)
    file(GLOB_RECURSE files RELATIVE "${WALLGRID_DIR}"
        "${WALLGRID_DIR}/${layer}/*.h" "${WALLGRID_DIR}/${layer}/*.cpp" "${WALLGRID_DIR}/${layer}/*.ui")
    foreach(file IN LISTS files)
        file(STRINGS "${WALLGRID_DIR}/${file}" lines
            REGEX "^[ \t]*#[ \t]*include[ \t]*\"|<header>")
        foreach(line IN LISTS lines)
            if(NOT line MATCHES "(\"|<header>)(core|servers|stage|widgets)/")
                continue()
            endif()
            set(target "${CMAKE_MATCH_2}")
            if(target IN_LIST allowed_${layer} OR "${file}:${target}" IN_LIST exceptions)
                continue()
            endif()
            string(APPEND violations "  ${file} includes ${target}/: ${line}\n")
        endforeach()
        # A bare name would reach another layer through some include path: every
        # Wallgrid header is named from the one include root.
        foreach(line IN LISTS lines)
            if(line MATCHES "#[ \t]*include[ \t]*\"([^\"/]+\\.h)\"")
                file(GLOB_RECURSE same "${WALLGRID_DIR}/core/${CMAKE_MATCH_1}"
                    "${WALLGRID_DIR}/servers/${CMAKE_MATCH_1}" "${WALLGRID_DIR}/stage/${CMAKE_MATCH_1}"
                    "${WALLGRID_DIR}/widgets/${CMAKE_MATCH_1}")
                list(FILTER same EXCLUDE REGEX "/crashdump/")
                if(same)
                    string(APPEND violations "  ${file} names a Wallgrid header without its layer: ${line}\n")
                endif()
            endif()
        endforeach()
    endforeach()
endforeach()

if(violations)
    message(FATAL_ERROR "Wallgrid's layering is broken:\n${violations}")
endif()
message(STATUS "Wallgrid's layers include only what they may")
