# Tests of the Windows program's file, read with the toolchain's own tools: a 32-bit console
# program that loads only the system's own DLLs, keeps its protections, and shows its version.
if(MSVC)
    get_filename_component(compiler_dir "${CMAKE_CXX_COMPILER}" DIRECTORY)
    find_program(PE_OBJDUMP llvm-objdump HINTS "${compiler_dir}")
else()
    set(PE_OBJDUMP "${CMAKE_OBJDUMP}")
endif()
if(PE_OBJDUMP AND BASH)
    add_test(NAME windows-imports COMMAND ${BASH} ${PROJECT_SOURCE_DIR}/tests/windows-imports.sh
                                          ${PE_OBJDUMP} $<TARGET_FILE:nearest-factorial>)
    add_test(NAME windows-protections COMMAND ${BASH} ${PROJECT_SOURCE_DIR}/tests/protections.sh
                                              pe ${PE_OBJDUMP} $<TARGET_FILE:nearest-factorial>)
    # The MSVC route reads them with llvm-objdump: the same answer from it, where it is found.
    find_program(LLVM_OBJDUMP llvm-objdump)
    if(LLVM_OBJDUMP AND NOT LLVM_OBJDUMP STREQUAL PE_OBJDUMP)
        add_test(NAME windows-protections-llvm
                 COMMAND ${BASH} ${PROJECT_SOURCE_DIR}/tests/protections.sh pe ${LLVM_OBJDUMP}
                         $<TARGET_FILE:nearest-factorial>)
    endif()
else()
    message(STATUS "windows-imports and windows-protections left out: they need bash and "
                   "llvm-objdump (Git for Windows; Visual Studio Installer: C++ Clang tools)")
endif()
if(CMAKE_RC_COMPILER MATCHES windres AND BASH)  # rc.exe and llvm-rc cannot read resources back
    add_test(NAME windows-version COMMAND ${BASH} ${PROJECT_SOURCE_DIR}/tests/windows-version.sh
                 ${CMAKE_RC_COMPILER} $<TARGET_FILE:nearest-factorial> ${PROJECT_VERSION})
else()
    message(STATUS "windows-version left out: only MinGW's windres reads resources back")
endif()

# Under wine, the program tests run in a 32-bit prefix and in a 64-bit one, where a 32-bit program
# runs under WoW64 as on most Windows machines: each prefix the build's own, with one persistent
# wineserver booted before its tests.
if(CMAKE_CROSSCOMPILING_EMULATOR STREQUAL wine AND NOT runner_missing)
    set(wine_arches win32 win64)
    foreach(arch IN LISTS wine_arches)
        set(wine_env_${arch}
            "WINEPREFIX=${CMAKE_BINARY_DIR}/wine-${arch};WINEARCH=${arch};WINEDEBUG=-all")
        add_test(NAME wine-start-${arch} COMMAND sh ${PROJECT_SOURCE_DIR}/tests/wine-start.sh)
        add_test(NAME wine-stop-${arch} COMMAND wineserver -k)
        set_tests_properties(wine-start-${arch} wine-stop-${arch}
                             PROPERTIES ENVIRONMENT "${wine_env_${arch}}")
        set_tests_properties(wine-start-${arch} PROPERTIES FIXTURES_SETUP wine-${arch})
        set_tests_properties(wine-stop-${arch} PROPERTIES FIXTURES_CLEANUP wine-${arch})
    endforeach()
    add_program_test(windows-cmd program sh ${PROJECT_SOURCE_DIR}/tests/windows-cmd.sh
                     $<TARGET_FILE:nearest-factorial>)
endif()
# Started with no standard input handle at all, which no shell can do.
if(BASH)
    add_executable(no-input tests/no-input.cpp)
    target_compile_options(no-input PRIVATE ${warnings})
    target_link_options(no-input PRIVATE ${static_link})
    add_program_test(windows-no-input program ${BASH}
                     ${PROJECT_SOURCE_DIR}/tests/windows-no-input.sh ${run}
                     $<TARGET_FILE:no-input> $<TARGET_FILE:nearest-factorial>)
endif()
# All of them test the program's own file, and the wine prefixes serve those that run it.
get_property(windows_tests DIRECTORY PROPERTY TESTS)
if(windows_tests)
    set_tests_properties(${windows_tests} PROPERTIES LABELS program)
endif()
