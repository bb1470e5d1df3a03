# One test executable per area, built from every source in tests/<area>/ (plus the shared support code),
# so adding a test file needs no CMake edit. Each test case becomes its own CTest test, labelled by area.
include(GoogleTest)

function(sorbane_area_tests area)
    file(GLOB _sources CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/${area}/*.cpp")
    if(NOT _sources)
        return()
    endif()
    set(_target test_${area})
    add_executable(${_target} ${_sources})
    target_link_libraries(${_target} PRIVATE sorbane_testsupport)
    set_target_properties(${_target} PROPERTIES ENABLE_EXPORTS ON) # named frames in error reports' stacks
    set(_environment
        "QT_QPA_PLATFORM=offscreen;SORBANE_TEST_SOURCE_DIR=${PROJECT_SOURCE_DIR};SORBANE_BINARY_DIR=${PROJECT_BINARY_DIR}")
    gtest_discover_tests(${_target}
        PROPERTIES LABELS ${area}
        ENVIRONMENT "${_environment}"
        DISCOVERY_TIMEOUT 60
        DISCOVERY_MODE PRE_TEST)
    # The whole program once more in one process, cases in a random order: a case that leaves state behind for
    # the next (which the one-process-per-case runs above never see) fails here. The seed is in the output;
    # --gtest_shuffle --gtest_random_seed=<seed> repeats the order. Label "shuffle", so `-L <area>` skips it.
    add_test(NAME Shuffled.${_target} COMMAND ${_target} --gtest_shuffle)
    set_tests_properties(Shuffled.${_target} PROPERTIES LABELS shuffle ENVIRONMENT "${_environment}")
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
