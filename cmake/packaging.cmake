# What installs, in components a packager can choose (the manual page uncompressed: every
# distribution's tools compress it themselves); with NEAREST_FACTORIAL_RELEASE, also what the
# release's packages need of the build.
set(NEAREST_FACTORIAL_LICENSEDIR ${CMAKE_INSTALL_DATAROOTDIR}/licenses/${PROJECT_NAME}
    CACHE STRING "Where LICENSE is installed, under the prefix; empty for nowhere")
set(readme ${CMAKE_CURRENT_SOURCE_DIR}/README.md)
set(notices "")

if(NEAREST_FACTORIAL_RELEASE)
    # It writes README.md and debian/ into the build folder: never over the source's own.
    file(REAL_PATH "${CMAKE_BINARY_DIR}" binary_dir)
    file(REAL_PATH "${CMAKE_SOURCE_DIR}" source_dir)
    if(binary_dir STREQUAL source_dir)
        message(FATAL_ERROR "NEAREST_FACTORIAL_RELEASE builds out of the source tree, whose "
                            "README.md and debian/ it would overwrite: use a build folder")
    endif()
    set(CPACK_PACKAGE_CONTACT "nearest-factorial developers" CACHE STRING
        "The packages' maintainer, as Name <address>")
    # It goes into Debian's control data and rpm's changelog, where % would be a macro.
    set(plain_contact "^[A-Za-z0-9 ._,'()-]+( <[A-Za-z0-9._+-]+@[A-Za-z0-9.-]+>)?$")
    if(NOT CPACK_PACKAGE_CONTACT MATCHES "${plain_contact}")
        message(FATAL_ERROR "CPACK_PACKAGE_CONTACT '${CPACK_PACKAGE_CONTACT}' is not a plain name, "
                            "and maybe an address: Name <address>")
    endif()
    string(JOIN "\n" CPACK_PACKAGE_DESCRIPTION
        "Reads one integer from standard input and writes the nearest of the factorials"
        "2! to 12! to standard output, ties going to the smaller, as decimal digits"
        "with no line end. It takes no options.")
    set(CPACK_PACKAGE_VENDOR "the nearest-factorial developers")
    set(CPACK_STRIP_FILES ON)
    set(CPACK_PACKAGE_RELOCATABLE OFF)

    # A release's README names its address, its keys and its signer.
    set(RELEASE_URL "" CACHE STRING "The address the release is served at (packaging/dist sets it)")
    set(RELEASE_KEYS "" CACHE STRING "The fingerprints of the release's keys, separated by spaces")
    set(RELEASE_COMMIT "" CACHE STRING "The commit the release is built from (dist sets it)")
    set(RELEASE_SIGNER "" CACHE STRING "The subject of the certificate that signs the .exe")
    file(READ README.md text)
    if(RELEASE_URL AND RELEASE_KEYS)
        string(REPLACE " " ";" keys "${RELEASE_KEYS}")
        list(TRANSFORM keys REPLACE "(.+)" "`\\1`")
        list(POP_BACK keys last)
        list(JOIN keys ", " keys)
        if(keys)
            set(keys "fingerprints ${keys} and ${last}")
        else()
            set(keys "fingerprint ${last}")
        endif()
        set(placeholder [[
RELEASE below stands for the address the release is served at. The README that each release
ships, in its packages and beside them, names that address, the fingerprints of its keys and
the signer of its Windows program.
]])
        set(signer "")
        if(RELEASE_SIGNER)
            set(signer "Its Windows program is signed by `${RELEASE_SIGNER}`.\n")
        endif()
        string(FIND "${text}" "${placeholder}" at)
        if(at EQUAL -1)
            message(FATAL_ERROR "README.md lacks the paragraph that a release's address replaces")
        endif()
        string(REPLACE "${placeholder}" "\
This release is served at ${RELEASE_URL}, and its keys have the ${keys}.
It is built from commit `${RELEASE_COMMIT}`.
${signer}" text "${text}")
        string(REPLACE "RELEASE/" "${RELEASE_URL}/" text "${text}")  # not rpm's %{RELEASE}
    endif()
    set(readme ${CMAKE_BINARY_DIR}/README.md)
    file(WRITE ${readme} "${text}")
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS README.md)

    # The program carries its libraries; NOTICES says whose they are.
    if(NOT MSVC AND (static_link OR WIN32 OR WASI))
        include(cmake/notices.cmake)
    endif()
endif()

if(WIN32 OR WASI)
    if(WIN32)
        configure_file(packaging/nearest-factorial.rc.in nearest-factorial.rc @ONLY)
        target_sources(nearest-factorial PRIVATE ${CMAKE_CURRENT_BINARY_DIR}/nearest-factorial.rc)
    endif()
    # Unpacked, the program and its papers lie side by side.
    install(TARGETS nearest-factorial DESTINATION . COMPONENT program)
    install(FILES ${readme} DESTINATION . COMPONENT docs)
    # NOTICES, where it can be told.
    install(FILES ${notices} DESTINATION . OPTIONAL COMPONENT docs)
    install(FILES LICENSE DESTINATION . COMPONENT license)
    return()
endif()

configure_file(packaging/nearest-factorial.1.in nearest-factorial.1 @ONLY)
install(TARGETS nearest-factorial COMPONENT program)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/nearest-factorial.1
        DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT man)
install(FILES ${readme} DESTINATION ${CMAKE_INSTALL_DOCDIR} COMPONENT docs)
# NOTICES, where it can be told.
install(FILES ${notices} DESTINATION ${CMAKE_INSTALL_DOCDIR} OPTIONAL COMPONENT docs)
if(NEAREST_FACTORIAL_LICENSEDIR)
    install(FILES LICENSE DESTINATION ${NEAREST_FACTORIAL_LICENSEDIR} COMPONENT license)
endif()
if(NOT NEAREST_FACTORIAL_RELEASE)
    return()
endif()

# Debian's papers, from which packaging/dist makes the .debs with debhelper.
set(deb ${CMAKE_BINARY_DIR}/debian)
file(READ LICENSE licence)
string(REGEX REPLACE "^MIT License\n\nCopyright \\(c\\) ([^\n]*)\n\n(.*)\n$" "\\2" licence
       "${licence}")
set(holder "${CMAKE_MATCH_1}")
string(REGEX REPLACE "\n\n" "\n.\n" licence "${licence}")
string(REGEX REPLACE "\n([^\n])" "\n \\1" licence " ${licence}")
configure_file(packaging/templates/debian/copyright.in ${deb}/copyright @ONLY)
include(cmake/changelog.cmake)
string(TIMESTAMP newest_date "%a, %d %b %Y %H:%M:%S +0000" UTC)  # the commit's, from dist
convert_changelog(${CMAKE_CURRENT_SOURCE_DIR}/CHANGELOG.md ${PROJECT_VERSION}
                  "${CPACK_PACKAGE_CONTACT}" "${newest_date}" debian_changelog rpm_changelog)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS CHANGELOG.md)
file(WRITE ${deb}/changelog "${debian_changelog}")
file(WRITE ${CMAKE_BINARY_DIR}/rpm-changelog "${rpm_changelog}")
string(REPLACE "\n" "\n " description " ${CPACK_PACKAGE_DESCRIPTION}")
set(homepage "")
if(RELEASE_URL)
    set(homepage "Homepage: ${RELEASE_URL}\n")
endif()
configure_file(packaging/templates/debian/control.in ${deb}/control @ONLY)
file(WRITE ${deb}/lintian-overrides "\
# Static by design: no dependencies, and half the start-up time of a dynamic link.
${PROJECT_NAME}: statically-linked-binary [usr/bin/${PROJECT_NAME}]
")
if("-static-pie" IN_LIST hardened_link)
    file(APPEND ${deb}/lintian-overrides "\
# A static PIE is of ELF type DYN and needs no library: it is no shared library.
${PROJECT_NAME}: shared-library-lacks-prerequisites [usr/bin/${PROJECT_NAME}]
")
endif()
if(NOT CPACK_PACKAGE_CONTACT MATCHES "<.*>$")
    file(APPEND ${deb}/lintian-overrides "\
# No maintainer's address has been chosen yet (CPACK_PACKAGE_CONTACT): the trailers have none.
${PROJECT_NAME}: bogus-mail-host-in-debian-changelog *
")
endif()
add_custom_command(OUTPUT debian/changelog.gz DEPENDS ${deb}/changelog
                   COMMAND gzip -9nkf debian/changelog)
add_custom_target(debian-changelog ALL DEPENDS debian/changelog.gz)
set(CPACK_PRE_BUILD_SCRIPTS ${CMAKE_CURRENT_SOURCE_DIR}/packaging/per-format.cmake)
set(CPACK_PACKAGE_HOMEPAGE_URL "${RELEASE_URL}")

set(CPACK_RPM_FILE_NAME RPM-DEFAULT)
# Static, it needs nothing, whatever rpm's scan makes of a static PIE's dynamic section.
set(CPACK_RPM_PACKAGE_AUTOREQ OFF)
set(CPACK_RPM_PACKAGE_LICENSE MIT)
set(CPACK_RPM_PACKAGE_GROUP "Applications/Text")
set(CPACK_RPM_PACKAGE_SUMMARY "${PROJECT_DESCRIPTION}")
set(CPACK_RPM_PACKAGE_DESCRIPTION "${CPACK_PACKAGE_DESCRIPTION}")
set(CPACK_RPM_CHANGELOG_FILE ${CMAKE_BINARY_DIR}/rpm-changelog)
set(CPACK_RPM_USER_FILELIST "%license /usr/${NEAREST_FACTORIAL_LICENSEDIR}/LICENSE")
list(APPEND CPACK_RPM_EXCLUDE_FROM_AUTO_FILELIST_ADDITION /usr/${CMAKE_INSTALL_MANDIR}
     /usr/${CMAKE_INSTALL_MANDIR}/man1)
# The same bytes from the same commit, and the program the other packages hold: rpmbuild's own
# strip and clean-up scripts, with whatever binutils the machine has, would rewrite it.
string(JOIN "\n" CPACK_RPM_SPEC_MORE_DEFINE "%define _buildhost reproducible"
       "%define use_source_date_epoch_as_buildtime 1" "%define clamp_mtime_to_source_date_epoch 1"
       "%define _build_id_links none" "%define __spec_install_post %{nil}"
       "%define debug_package %{nil}")
if(NOT CPACK_SYSTEM_NAME)
    string(TOLOWER "${CMAKE_SYSTEM_NAME}-${CMAKE_SYSTEM_PROCESSOR}" CPACK_SYSTEM_NAME)
endif()
include(CPack)
