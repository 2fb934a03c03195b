# Writes NOTICES, what a static program carries of other people's code: each library the compiler
# links in, its licence, and the build machine's package it comes from, with that package's
# source, version and copyright file, and the full texts of the licences they name.
# Sets notices to its path; without Debian's package tools there is none, and nothing to install.
find_program(DPKG_QUERY dpkg-query)
if(NOT DPKG_QUERY)
    message(STATUS "NOTICES left out: it is gathered from a Debian build machine's packages")
    return()
endif()
set(notices ${CMAKE_BINARY_DIR}/NOTICES)
# library file | what it is | its licence
set(libraries
    libstdc++.a "libstdc++, GCC's C++ library" "GPL-3.0-or-later WITH GCC-exception-3.1"
    libgcc.a "libgcc, GCC's runtime support" "GPL-3.0-or-later WITH GCC-exception-3.1")
if(WIN32)  # whose C library is the system's own msvcrt.dll
    list(APPEND libraries libmingw32.a "The MinGW-w64 runtime" "ZPL-2.1, parts public domain"
         libwinpthread.a "winpthreads, MinGW-w64's POSIX threads" "MIT and BSD-3-Clause")
    set(licence_texts GPL-3)
else()
    list(PREPEND libraries libc.a "The GNU C Library" "LGPL-2.1-or-later")
    set(licence_texts LGPL-2.1 GPL-3)
endif()

set(text "nearest-factorial ${PROJECT_VERSION} is under the MIT licence (LICENSE).
The program is linked statically: it also holds the following libraries,
under their own licences, as built by the Debian packages named, whose
copyright files follow in full, and then the licences they refer to.\n")
set(copyrights "")
while(libraries)
    list(POP_FRONT libraries file name licence)
    execute_process(COMMAND ${CMAKE_CXX_COMPILER} ${CMAKE_CXX_COMPILER_ARG1}
                            -print-file-name=${file} OUTPUT_VARIABLE path OUTPUT_STRIP_TRAILING_WHITESPACE)
    file(REAL_PATH "${path}" path)
    execute_process(COMMAND ${DPKG_QUERY} -S ${path} OUTPUT_VARIABLE package RESULT_VARIABLE failed)
    string(REGEX REPLACE ":.*" "" package "${package}")
    if(failed OR NOT package)
        message(FATAL_ERROR "${path} comes from no Debian package: NOTICES cannot say whose it is")
    endif()
    execute_process(COMMAND ${DPKG_QUERY} -W "-f=\${Version} \${source:Package} \${source:Version}"
                            ${package} OUTPUT_VARIABLE fields)
    string(REPLACE " " ";" fields "${fields}")
    list(POP_FRONT fields version source source_version)
    string(APPEND text "\n${name}\n  licence: ${licence}\n  from: ${path}\n"
           "  Debian package: ${package} ${version}\n"
           "  Debian source package: ${source} ${source_version}\n")
    if(file STREQUAL libc.a)
        string(APPEND text "  The LGPL lets you relink the program with a changed library: the source\n"
               "  of nearest-factorial, nearest-factorial-${PROJECT_VERSION}.tar.gz, builds it against\n"
               "  whatever C library your compiler links.\n")
    endif()
    string(FIND "${copyrights}" "== ${package} ==" seen)
    if(seen LESS 0)
        file(READ /usr/share/doc/${package}/copyright copyright)
        string(APPEND copyrights
               "\n== ${package} == /usr/share/doc/${package}/copyright\n\n${copyright}")
    endif()
endwhile()
foreach(licence IN LISTS licence_texts)
    file(READ /usr/share/common-licenses/${licence} body)
    string(APPEND copyrights "\n== ${licence} == /usr/share/common-licenses/${licence}\n\n${body}")
endforeach()
file(WRITE ${notices} "${text}${copyrights}")
