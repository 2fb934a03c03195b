# Every version README.md names is the project's, so that no release ships a README that tells
# users to fetch another (Windows' four-part form, VERSION.0, included).
# Usage: cmake -DSOURCE=DIR -DVERSION=V -P readme.cmake
cmake_policy(VERSION 3.25)
include(${CMAKE_CURRENT_LIST_DIR}/report.cmake)
file(STRINGS ${SOURCE}/README.md lines)
set(failures "")
set(number 0)
foreach(line IN LISTS lines)
    math(EXPR number "${number} + 1")
    string(REGEX MATCHALL "[0-9]+\\.[0-9]+\\.[0-9]+(\\.[0-9]+)?" versions "${line}")
    foreach(version IN LISTS versions)
        if(NOT version STREQUAL VERSION AND NOT version STREQUAL "${VERSION}.0")
            list(APPEND failures "README.md:${number} names ${version}, not ${VERSION}")
        endif()
    endforeach()
endforeach()
report("every version README.md names is ${VERSION}" ${failures})
