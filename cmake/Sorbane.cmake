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
    gtest_discover_tests(${_target}
        PROPERTIES LABELS ${area}
        ENVIRONMENT "QT_QPA_PLATFORM=offscreen;SORBANE_TEST_SOURCE_DIR=${PROJECT_SOURCE_DIR};SORBANE_BINARY_DIR=${PROJECT_BINARY_DIR}"
        DISCOVERY_TIMEOUT 60
        DISCOVERY_MODE PRE_TEST)
endfunction()
