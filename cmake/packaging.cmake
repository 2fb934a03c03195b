# What installs, and the packages CPack makes of it.  packaging/dist makes them from fresh static
# builds: no package depends on anything.
set(CPACK_PACKAGE_CONTACT "nearest-factorial developers" CACHE STRING
    "The packages' maintainer, as Name <address>")
string(JOIN "\n" CPACK_PACKAGE_DESCRIPTION
    "Reads one integer from standard input and writes the nearest of the factorials"
    "2! to 12! to standard output, ties going to the smaller, as decimal digits"
    "with no line end. It takes no options.")
set(CPACK_PACKAGE_VENDOR "the nearest-factorial developers")
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGE_RELOCATABLE OFF)

# The program carries its libraries; NOTICES says whose they are.
if(NOT MSVC AND (static_link OR WIN32))
    include(cmake/notices.cmake)
endif()

if(WIN32)
    configure_file(packaging/nearest-factorial.rc.in nearest-factorial.rc @ONLY)
    target_sources(nearest-factorial PRIVATE ${CMAKE_CURRENT_BINARY_DIR}/nearest-factorial.rc)
    # Unpacked, the program and its papers lie side by side.
    install(TARGETS nearest-factorial DESTINATION .)
    install(FILES README.md LICENSE ${notices} DESTINATION .)
    include(CPack)
    return()
endif()

# gzip -n keeps names and time stamps out, so that the packages are reproducible.
configure_file(packaging/nearest-factorial.1.in nearest-factorial.1 @ONLY)
add_custom_command(OUTPUT nearest-factorial.1.gz DEPENDS nearest-factorial.1
                   COMMAND gzip -9nkf nearest-factorial.1)
add_custom_target(manual ALL DEPENDS nearest-factorial.1.gz)
install(TARGETS nearest-factorial)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/nearest-factorial.1.gz
        DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES README.md LICENSE ${notices} DESTINATION ${CMAKE_INSTALL_DOCDIR})

# Debian's papers: the licence in its machine-readable copyright format, CHANGELOG.md as a Debian
# changelog, and the reason for the static link.  A script before packing puts them in the .deb.
set(deb ${CMAKE_BINARY_DIR}/debian)
file(READ LICENSE licence)
string(REGEX REPLACE "^MIT License\n\nCopyright \\(c\\) ([^\n]*)\n\n" "" licence "${licence}")
set(holder "${CMAKE_MATCH_1}")
string(REGEX REPLACE "\n\n" "\n.\n" licence "${licence}")
string(REGEX REPLACE "\n([^\n])" "\n \\1" licence " ${licence}")
file(WRITE ${deb}/copyright "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/
Upstream-Name: ${PROJECT_NAME}
Comment: The program is linked statically: NOTICES, beside this file, names the
 libraries it holds, their licences and where their sources are.

Files: *
Copyright: ${holder}
License: Expat
${licence}")
file(STRINGS CHANGELOG.md changes)
# release_dates(YYYY-MM-DD DEBIAN RPM): the day in a Debian trailer's and an RPM changelog's form.
# string(TIMESTAMP) formats only SOURCE_DATE_EPOCH, so the day is counted into it (days from the
# civil date, as in Howard Hinnant's algorithm).
function(release_dates day debian rpm)
    string(REGEX MATCH "^([0-9]+)-0*([0-9]+)-0*([0-9]+)$" _ ${day})
    set(y ${CMAKE_MATCH_1})
    set(m ${CMAKE_MATCH_2})
    set(d ${CMAKE_MATCH_3})
    if(m LESS_EQUAL 2)
        math(EXPR y "${y} - 1")
        math(EXPR m "${m} + 9")
    else()
        math(EXPR m "${m} - 3")
    endif()
    math(EXPR days "${y} * 365 + ${y} / 4 - ${y} / 100 + ${y} / 400 + (153 * ${m} + 2) / 5 + ${d}
                    - 719469")
    set(saved "$ENV{SOURCE_DATE_EPOCH}")
    math(EXPR epoch "${days} * 86400")
    set(ENV{SOURCE_DATE_EPOCH} ${epoch})
    string(TIMESTAMP debian_date "%a, %d %b %Y %H:%M:%S +0000" UTC)
    string(TIMESTAMP rpm_date "%a %b %d %Y" UTC)
    set(ENV{SOURCE_DATE_EPOCH} "${saved}")
    set(${debian} "${debian_date}" PARENT_SCOPE)
    set(${rpm} "${rpm_date}" PARENT_SCOPE)
endfunction()
# Each release's trailer is signed at midnight of its day, the newest at the commit's time
# (SOURCE_DATE_EPOCH), so that it is later than the last one.  A trailer needs an address: while
# the contact has none, the override below says why it is empty.
set(signer "${CPACK_PACKAGE_CONTACT}")
if(NOT signer MATCHES "<.*>$")
    string(APPEND signer " <>")
endif()
string(TIMESTAMP newest_date "%a, %d %b %Y %H:%M:%S +0000" UTC)
set(debian_changelog "")
set(rpm_changelog "")
foreach(line IN LISTS changes)
    if(line MATCHES "^## ([0-9.]+) - ([0-9-]+)$")
        set(version ${CMAKE_MATCH_1})
        release_dates(${CMAKE_MATCH_2} debian_date rpm_date)
        if(NOT debian_changelog)
            set(debian_date "${newest_date}")
        else()
            string(APPEND debian_changelog "\n -- ${signer}  ${last_date}\n\n")
            string(APPEND rpm_changelog "\n")
        endif()
        set(last_date ${debian_date})
        string(APPEND debian_changelog "${PROJECT_NAME} (${version}) unstable; urgency=medium\n\n")
        string(APPEND rpm_changelog "* ${rpm_date} ${CPACK_PACKAGE_CONTACT} - ${version}-1\n")
    elseif(line MATCHES "^- (.*)")
        string(APPEND debian_changelog "  * ${CMAKE_MATCH_1}\n")
        string(APPEND rpm_changelog "- ${CMAKE_MATCH_1}\n")
    elseif(line MATCHES "^  (.*)")
        string(APPEND debian_changelog "    ${CMAKE_MATCH_1}\n")
        string(APPEND rpm_changelog "  ${CMAKE_MATCH_1}\n")
    endif()
endforeach()
string(APPEND debian_changelog "\n -- ${signer}  ${last_date}\n")
file(WRITE ${deb}/changelog "${debian_changelog}")
file(WRITE ${CMAKE_BINARY_DIR}/rpm-changelog "${rpm_changelog}")
file(WRITE ${deb}/lintian-overrides "\
# Static by design: no dependencies, and half the start-up time of a dynamic link.
${PROJECT_NAME}: statically-linked-binary [usr/bin/${PROJECT_NAME}]
")
if(signer MATCHES "<>$")
    file(APPEND ${deb}/lintian-overrides "\
# No maintainer's address has been chosen yet (CPACK_PACKAGE_CONTACT): the trailers have none.
${PROJECT_NAME}: bogus-mail-host-in-debian-changelog *
")
endif()
add_custom_command(OUTPUT debian/changelog.gz DEPENDS ${deb}/changelog
                   COMMAND gzip -9nkf debian/changelog)
add_custom_target(debian-changelog ALL DEPENDS debian/changelog.gz)
set(CPACK_DEBIAN_PAPERS ${deb})
set(CPACK_PRE_BUILD_SCRIPTS ${CMAKE_CURRENT_SOURCE_DIR}/packaging/per-format.cmake)

set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_RPM_FILE_NAME RPM-DEFAULT)
set(CPACK_RPM_PACKAGE_LICENSE MIT)
set(CPACK_RPM_PACKAGE_GROUP "Applications/Text")
set(CPACK_RPM_PACKAGE_SUMMARY "${PROJECT_DESCRIPTION}")
set(CPACK_RPM_PACKAGE_DESCRIPTION "${CPACK_PACKAGE_DESCRIPTION}")
set(CPACK_RPM_CHANGELOG_FILE ${CMAKE_BINARY_DIR}/rpm-changelog)
set(CPACK_RPM_USER_FILELIST "%license /usr/${CMAKE_INSTALL_DOCDIR}/LICENSE")
list(APPEND CPACK_RPM_EXCLUDE_FROM_AUTO_FILELIST_ADDITION /usr/${CMAKE_INSTALL_MANDIR}
     /usr/${CMAKE_INSTALL_MANDIR}/man1)
# The same bytes from the same commit: SOURCE_DATE_EPOCH for every time, and no build host.
string(JOIN "\n" CPACK_RPM_SPEC_MORE_DEFINE "%define _buildhost reproducible"
       "%define use_source_date_epoch_as_buildtime 1" "%define clamp_mtime_to_source_date_epoch 1"
       "%define _build_id_links none")
if(NOT CPACK_SYSTEM_NAME)
    string(TOLOWER "${CMAKE_SYSTEM_NAME}-${CMAKE_SYSTEM_PROCESSOR}" CPACK_SYSTEM_NAME)
endif()
include(CPack)
