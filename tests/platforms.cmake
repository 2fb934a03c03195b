# The machines are listed in three places that must agree: CMakePresets.json, the table of
# shipped platforms (packaging/platforms) and the Linux toolchain file.  Every workflow preset is
# named in CONTRIBUTING.md; every shipped platform's preset is a workflow preset; and where the
# preset is a LINUX_TARGET of cmake/linux.cmake, the table's Fedora name and runner are the ones
# the toolchain file gives that triple.  Usage: cmake -DSOURCE=DIR -P platforms.cmake
cmake_policy(VERSION 3.25)
include(${CMAKE_CURRENT_LIST_DIR}/report.cmake)
file(READ ${SOURCE}/CMakePresets.json presets)
file(READ ${SOURCE}/CONTRIBUTING.md guide)
set(failures "")

string(JSON count LENGTH "${presets}" workflowPresets)
math(EXPR last "${count} - 1")
set(workflows "")
foreach(i RANGE ${last})
    string(JSON name GET "${presets}" workflowPresets ${i} name)
    list(APPEND workflows ${name})
    string(FIND "${guide}" "`${name}`" at)
    if(at LESS 0)
        list(APPEND failures "CONTRIBUTING.md does not name the preset ${name}")
    endif()
endforeach()

# linux_target(PRESET OUT): the LINUX_TARGET that the configure preset PRESET, or one it
# inherits, sets; empty for none.
function(linux_target preset out)
    string(JSON count LENGTH "${presets}" configurePresets)
    math(EXPR last "${count} - 1")
    foreach(i RANGE ${last})
        string(JSON name GET "${presets}" configurePresets ${i} name)
        if(name STREQUAL preset)
            string(JSON target ERROR_VARIABLE none
                   GET "${presets}" configurePresets ${i} cacheVariables LINUX_TARGET)
            string(JSON parent ERROR_VARIABLE orphan
                   GET "${presets}" configurePresets ${i} inherits)
            if(none AND NOT orphan)
                linux_target(${parent} target)
            elseif(none)
                set(target "")
            endif()
            set(${out} "${target}" PARENT_SCOPE)
            return()
        endif()
    endforeach()
    set(${out} "" PARENT_SCOPE)
endfunction()
# toolchain(TRIPLE QEMU FEDORA): what cmake/linux.cmake makes of TRIPLE.
function(toolchain triple qemu_out fedora_out)
    set(LINUX_TARGET ${triple})
    include(${SOURCE}/cmake/linux.cmake)
    set(${qemu_out} ${qemu} PARENT_SCOPE)
    set(${fedora_out} ${CPACK_RPM_PACKAGE_ARCHITECTURE} PARENT_SCOPE)
endfunction()

file(STRINGS ${SOURCE}/packaging/platforms rows REGEX "^[^#]")
foreach(row IN LISTS rows)
    string(REGEX REPLACE " +" ";" row "${row}")
    list(POP_FRONT row preset archive debian fedora format runner)
    if(NOT preset IN_LIST workflows)
        list(APPEND failures "packaging/platforms: ${preset} is no workflow preset")
        continue()
    endif()
    linux_target(${preset} triple)
    if(triple)
        toolchain(${triple} qemu want_fedora)
        set(want_runner qemu-${qemu})
        if(qemu STREQUAL "-")
            set(want_runner -)
        endif()
        if(NOT fedora STREQUAL want_fedora OR NOT runner STREQUAL want_runner)
            string(CONCAT failure "packaging/platforms: ${preset} is '${fedora}' run by "
                   "'${runner}'; cmake/linux.cmake makes ${triple} '${want_fedora}' run by "
                   "'${want_runner}'")
            list(APPEND failures "${failure}")
        endif()
    endif()
endforeach()

report("presets, packaging/platforms, cmake/linux.cmake and CONTRIBUTING.md agree" ${failures})
