# NOTICES, what a static program carries of other people's code, read from the linker's map of
# the real link, and the Debian packages the libraries come from; beside it libraries.tsv, the
# same facts for the bill of materials.  A library that cmake/libraries.tsv does not name, or a
# machine without Debian's package tools, leaves NOTICES out.  Included, it has the link write
# the map; run as a script after the link, it writes the two files.

if(NOT CMAKE_SCRIPT_MODE_FILE)
    find_program(DPKG_QUERY dpkg-query)
    if(NOT DPKG_QUERY)
        message(STATUS "NOTICES left out: it is gathered from a Debian build machine's packages")
        return()
    endif()
    set(notices ${CMAKE_BINARY_DIR}/NOTICES)
    set(map ${CMAKE_BINARY_DIR}/nearest-factorial.map)
    target_link_options(nearest-factorial PRIVATE -Wl,-Map=${map})
    add_custom_command(TARGET nearest-factorial POST_BUILD
        COMMAND ${CMAKE_COMMAND} -DMAP=${map} -DOUT=${notices} -DVERSION=${PROJECT_VERSION}
                -DSYSTEM=$<IF:$<BOOL:${WASI}>,WASI,${CMAKE_SYSTEM_NAME}>
                -DDPKG_QUERY=${DPKG_QUERY} -DOURS=${CMAKE_BINARY_DIR}
                -P ${CMAKE_CURRENT_LIST_FILE}
        VERBATIM)
    return()
endif()

cmake_policy(VERSION 3.25)
# The libraries this system's links may take, from the table beside this file.
set(system other)
if(SYSTEM MATCHES "^(Windows|WASI)$")
    set(system ${SYSTEM})
endif()
file(STRINGS ${CMAKE_CURRENT_LIST_DIR}/libraries.tsv known REGEX "^(all|${system})\t")

get_filename_component(facts_file ${OUT} DIRECTORY)
set(facts_file ${facts_file}/libraries.tsv)
file(REMOVE ${OUT} ${facts_file})
# Each "archive(member)" the map names, where the linker says what it took: at the start of a
# line of GNU ld's first part, or after the address columns of lld's map.
file(STRINGS ${MAP} lines REGEX "^([^ (]+|[ 0-9a-f-]+ [^ (]+)\\.a\\([^)]+\\)( |:|$)")
set(archives "")
set(members "")
foreach(line IN LISTS lines)
    string(REGEX MATCH "[^ (]+\\.a\\([^)]+\\)" taken "${line}")
    string(REGEX REPLACE "^(.+\\.a)\\((.+)\\)$" "\\1;\\2" taken "${taken}")
    list(GET taken 0 archive)
    list(GET taken 1 member)
    file(REAL_PATH "${archive}" archive)
    string(FIND "${archive}" "${OURS}/" ours)
    if(NOT ours EQUAL 0)
        list(APPEND archives "${archive}")
    endif()
    list(APPEND members "${member}")
endforeach()
list(REMOVE_DUPLICATES archives)
if(NOT archives)
    message(WARNING "NOTICES left out: the link map ${MAP} names no library")
    return()
endif()

# The libraries, each named once with its files.
set(names "")
foreach(archive IN LISTS archives)
    get_filename_component(file "${archive}" NAME)
    set(found "")
    foreach(row IN LISTS known)
        string(REPLACE "\t" ";" row "${row}")
        list(TRANSFORM row REPLACE "^-$" "")
        list(GET row 1 pattern)
        if(file MATCHES "${pattern}")
            set(found "${row}")
            break()
        endif()
    endforeach()
    if(NOT found)
        message(WARNING "NOTICES left out: the program holds ${archive}, which cmake/libraries.tsv "
                        "does not name: add what it is and its licence there")
        return()
    endif()
    list(GET found 2 name)
    # Debian builds libc++abi into libc++.a: its members say so.
    if(file STREQUAL "libc++.a" AND members MATCHES "(^|;)cxa_[a-z_]+\\.cpp\\.o(;|$)")
        set(name "libc++, LLVM's C++ library, and libc++abi, its runtime support, in one archive")
    endif()
    string(MD5 key "${name}")
    if(NOT key IN_LIST names)
        list(APPEND names ${key})
        set(name_${key} "${name}")
        list(GET found 3 licence_${key})
        list(GET found 4 text_${key})
        list(GET found 5 spdx_${key})
        if(spdx_${key} STREQUAL "=")
            set(spdx_${key} "${licence_${key}}")
        endif()
        set(files_${key} "")
    endif()
    list(APPEND files_${key} "${archive}")
endforeach()

# Once for all archives: each dpkg-query reads the list of every package's files.
execute_process(COMMAND ${DPKG_QUERY} -S ${archives} OUTPUT_VARIABLE owners ERROR_QUIET)
string(REPLACE "\n" ";" owners "${owners}")
foreach(owner IN LISTS owners)
    if(owner MATCHES "^([^: ]+)[^ ]* (/.+)$")  # "package[:arch]: path"
        string(MD5 path_key "${CMAKE_MATCH_2}")
        set(package_${path_key} "${CMAKE_MATCH_1}")
    endif()
endforeach()

set(text "nearest-factorial ${VERSION} is under the MIT licence (LICENSE).
The program is linked statically: it also holds the following libraries,
under their own licences, as built by the Debian packages named, whose
copyright files follow in full, and then the licences they refer to.\n")
set(copyrights "")
set(licence_texts "")
set(facts "")
foreach(key IN LISTS names)
    string(APPEND text "\n${name_${key}}\n  licence: ${licence_${key}}\n")
    list(APPEND licence_texts ${text_${key}})
    foreach(archive IN LISTS files_${key})
        string(MD5 path_key "${archive}")
        set(package "${package_${path_key}}")
        if(NOT package)
            message(WARNING "NOTICES left out: ${archive} comes from no Debian package")
            return()
        endif()
        execute_process(COMMAND ${DPKG_QUERY} -W
            "-f=\${Version} \${Architecture} \${source:Package} \${source:Version}" ${package}
            OUTPUT_VARIABLE fields)
        string(REPLACE " " ";" fields "${fields}")
        list(POP_FRONT fields version arch source source_version)
        string(APPEND facts "${name_${key}}\t${licence_${key}}\t${spdx_${key}}\t${archive}\t"
               "${package}\t${version}\t${arch}\n")
        string(APPEND text "  from: ${archive}\n  Debian package: ${package} ${version}\n"
               "  Debian source package: ${source} ${source_version}\n")
        string(FIND "${copyrights}" "== ${package} ==" seen)
        if(seen LESS 0)
            file(READ /usr/share/doc/${package}/copyright copyright)
            string(APPEND copyrights
                   "\n== ${package} == /usr/share/doc/${package}/copyright\n\n${copyright}")
        endif()
    endforeach()
    if(name_${key} STREQUAL "The GNU C Library")
        string(APPEND text
               "  The LGPL lets you relink the program with a changed library: the source\n"
               "  of nearest-factorial, nearest-factorial-${VERSION}.tar.gz, builds it against\n"
               "  whatever C library your compiler links.\n")
    endif()
endforeach()
list(REMOVE_DUPLICATES licence_texts)
foreach(licence IN LISTS licence_texts)
    file(READ /usr/share/common-licenses/${licence} body)
    string(APPEND copyrights "\n== ${licence} == /usr/share/common-licenses/${licence}\n\n${body}")
endforeach()
file(WRITE ${OUT} "${text}${copyrights}")
file(WRITE ${facts_file} "${facts}")
