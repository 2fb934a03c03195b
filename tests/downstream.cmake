# The packagers' recipes in packaging/downstream build the project as it is: each names its
# version, and Debian's copyright file holds LICENSE's text.
# Usage: cmake -DSOURCE=DIR -DVERSION=V -P downstream.cmake
cmake_policy(VERSION 3.25)
include(${CMAKE_CURRENT_LIST_DIR}/report.cmake)
set(recipes ${SOURCE}/packaging/downstream)
set(failures "")
# named(FILE REGEX): FILE's first match of REGEX, whose group is the version, is VERSION.
function(named file regex)
    file(STRINGS ${recipes}/${file} lines REGEX "${regex}" LIMIT_COUNT 1)
    string(REGEX REPLACE "${regex}" "\\1" version "${lines}")
    if(NOT version STREQUAL VERSION)
        set(failures ${failures} "packaging/downstream/${file} names '${version}', not ${VERSION}"
            PARENT_SCOPE)
    endif()
endfunction()
named(debian/changelog "^nearest-factorial \\(([^-)]*)-[^)]*\\) .*")
named(nearest-factorial.rpm-recipe "^Version: +([^ ]*)$")
named(nearest-factorial.rpm-recipe "^\\* .* - ([^-]*)-[^-]*$")
named(PKGBUILD "^pkgver=(.*)$")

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
