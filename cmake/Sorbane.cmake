# One test executable per area, built from every source in tests/<area>/ (plus the shared support code),
# so adding a test file needs no CMake edit. Each test case becomes its own CTest test, labelled by area.
#
# A logic area's program links the logic layer and the widget kit only (sorbane_testsupport), so a change to a
# window relinks none of them; the tests of its windows/ code are in tests/<area>/windows/, a program of their own
# (test_<area>_windows, same label) that links the whole program (sorbane_testsupport_windows), as the programs of
# the window and app areas do.
include(GoogleTest)

function(sorbane_area_tests area)
    file(GLOB _sources CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/${area}/*.cpp")
    file(GLOB _window_sources CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/${area}/windows/*.cpp")
    if(area IN_LIST SORBANE_WINDOW_AREAS OR area IN_LIST SORBANE_APP_AREAS)
        list(APPEND _sources ${_window_sources})
        set(_window_sources)
        set(_support sorbane_testsupport_windows)
    else()
        set(_support sorbane_testsupport)
    endif()
    if(_sources)
        _sorbane_test_program(test_${area} ${area} ${_support} ${_sources})
    endif()
    if(_window_sources)
        _sorbane_test_program(test_${area}_windows ${area} sorbane_testsupport_windows ${_window_sources})
    endif()
endfunction()

function(_sorbane_test_program target label support)
    add_executable(${target} ${ARGN})
    target_link_libraries(${target} PRIVATE ${support})
    set_target_properties(${target} PROPERTIES ENABLE_EXPORTS ON) # named frames in error reports' stacks
    set(_environment
        "QT_QPA_PLATFORM=offscreen;SORBANE_TEST_SOURCE_DIR=${PROJECT_SOURCE_DIR};SORBANE_BINARY_DIR=${PROJECT_BINARY_DIR}")
    gtest_discover_tests(${target}
        PROPERTIES LABELS ${label}
        ENVIRONMENT "${_environment}"
        DISCOVERY_TIMEOUT 60
        DISCOVERY_MODE PRE_TEST)
    # The whole program once more in one process, cases in a random order: a case that leaves state behind for
    # the next (which the one-process-per-case runs above never see) fails here. The seed is in the output;
    # --gtest_shuffle --gtest_random_seed=<seed> repeats the order. Label "shuffle", so `-L <area>` skips it.
    add_test(NAME Shuffled.${target} COMMAND ${target} --gtest_shuffle)
    set_tests_properties(Shuffled.${target} PROPERTIES LABELS shuffle ENVIRONMENT "${_environment}")
endfunction()

# The warnings of one target: -Wall -Wextra, and -Werror when SORBANE_WERROR is on.
function(sorbane_warnings target)
    target_compile_options(${target} PRIVATE -Wall -Wextra $<$<BOOL:${SORBANE_WERROR}>:-Werror>)
endfunction()

# The warnings of every target of a directory and those below it.
function(sorbane_warnings_everywhere dir)
    get_property(_targets DIRECTORY "${dir}" PROPERTY BUILDSYSTEM_TARGETS)
    foreach(target IN LISTS _targets)
        get_target_property(_type ${target} TYPE)
        if(_type MATCHES "^(EXECUTABLE|STATIC_LIBRARY|SHARED_LIBRARY|MODULE_LIBRARY|OBJECT_LIBRARY)$")
            sorbane_warnings(${target})
        endif()
    endforeach()
    get_property(_subdirs DIRECTORY "${dir}" PROPERTY SUBDIRECTORIES)
    foreach(sub IN LISTS _subdirs)
        sorbane_warnings_everywhere("${sub}")
    endforeach()
endfunction()
