# add_qt_test(NAME SOURCES ... LIBS ... [LABELS ...])
# Builds a QtTest program and registers it with CTest, run offscreen. LABELS name the test
# stages of scripts/test.d that run it again in their builds (e.g. tsan-relaydesk).
function(add_qt_test name)
    cmake_parse_arguments(T "" "" "SOURCES;LIBS;LABELS" ${ARGN})
    add_executable(${name} ${T_SOURCES})
    target_link_libraries(${name} PRIVATE Qt5::Test ${T_LIBS})
    add_test(NAME ${name} COMMAND ${name})
    set_tests_properties(${name} PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen")
    if(T_LABELS)
        set_tests_properties(${name} PROPERTIES LABELS "${T_LABELS}")
    endif()
endfunction()
