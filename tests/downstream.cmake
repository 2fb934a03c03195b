# The packagers' recipes in packaging/downstream build the project as it is: each names its
# version, and Debian's copyright file holds LICENSE's text.
# Usage: cmake -DSOURCE=DIR -DVERSION=V -P downstream.cmake
cmake_policy(VERSION 3.25)
include(${CMAKE_CURRENT_LIST_DIR}/report.cmake)
set(recipes ${SOURCE}/packaging/downstream)
set(failures "")
# named(FILE WHAT LINE...): each LINE, of FILE, names VERSION, as the regex REGEX's group that
# follows it gives; or there is no LINE, or one names another: WHAT says what the line is.
function(named file what regex)
    set(versions "")
    foreach(line IN LISTS ARGN)
        if(line MATCHES "${regex}")
            list(APPEND versions "${CMAKE_MATCH_1}")
        else()
            list(APPEND versions "no version")
        endif()
    endforeach()
    if(NOT versions)
        set(versions "nothing")
    endif()
    foreach(version IN LISTS versions)
        if(NOT version STREQUAL VERSION)
            set(failures ${failures}
                "packaging/downstream/${file}: ${what} names '${version}', not ${VERSION}"
                PARENT_SCOPE)
        endif()
    endforeach()
endfunction()
# A packager's tools read the first changelog entry, and every Version and pkgver line.
file(STRINGS ${recipes}/debian/changelog first LIMIT_COUNT 1)
named(debian/changelog "its first line" "^nearest-factorial \\(([^-)]*)-[0-9]+\\) " "${first}")
file(STRINGS ${recipes}/nearest-factorial.rpm-recipe versions REGEX "^Version:")
named(nearest-factorial.rpm-recipe "Version:" "^Version:[ \t]+([^ \t]+)[ \t]*$" ${versions})
file(READ ${recipes}/nearest-factorial.rpm-recipe recipe)
string(REGEX MATCH "\n%changelog\n([^\n]*)" _ "${recipe}")
named(nearest-factorial.rpm-recipe "its first %changelog entry" "^\\* .* - ([^-]*)-[0-9]+$"
    "${CMAKE_MATCH_1}")
file(STRINGS ${recipes}/PKGBUILD versions REGEX "^[ \t]*pkgver")
named(PKGBUILD "pkgver" "^pkgver=([^ ]*)$" ${versions})
# And as those tools read them, where they are here: a line the reading above passes over may
# still be one that they take.
find_program(DPKG_PARSECHANGELOG dpkg-parsechangelog)
find_program(RPMSPEC rpmspec)
find_program(BASH bash)
# read_by(FILE WHAT REGEX COMMAND...): what COMMAND prints of FILE names VERSION.
function(read_by file what regex)
    execute_process(COMMAND ${ARGN} OUTPUT_VARIABLE said ERROR_QUIET
        OUTPUT_STRIP_TRAILING_WHITESPACE)
    named(${file} "${what}" "${regex}" "${said}")
    set(failures ${failures} PARENT_SCOPE)
endfunction()
if(DPKG_PARSECHANGELOG)
    read_by(debian/changelog "dpkg-parsechangelog" "^([^-]*)-[0-9]+$"
        ${DPKG_PARSECHANGELOG} -l ${recipes}/debian/changelog -S Version)
endif()
if(RPMSPEC)
    read_by(nearest-factorial.rpm-recipe "rpmspec" "^(.*)$"
        ${RPMSPEC} -q --srpm --qf "%{version}" ${recipes}/nearest-factorial.rpm-recipe)
endif()
read_by(PKGBUILD "bash, sourcing it," "^(.*)$"
    ${BASH} -c "source \"$1\" >/dev/null && printf %s \"$pkgver\"" - ${recipes}/PKGBUILD)

# Debian's form of a licence: after the first two paragraphs, each line indented, "." for blank.
file(READ ${SOURCE}/LICENSE licence)
string(REGEX REPLACE "^[^\n]*\n\n[^\n]*\n\n" "" licence "${licence}")
string(REGEX REPLACE "\n\n" "\n.\n" licence "${licence}")
string(REGEX REPLACE "\n([^\n])" "\n \\1" licence " ${licence}")
file(READ ${recipes}/debian/copyright copyright)
string(FIND "${copyright}" "License: Expat\n${licence}" at)
if(at LESS 0)
    list(APPEND failures "packaging/downstream/debian/copyright does not hold LICENSE's text")
endif()
report("the recipes in packaging/downstream name ${VERSION} and hold LICENSE" ${failures})
