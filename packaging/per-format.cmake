# Run by CPack on the staged files before it packs each format: the .deb gets Debian's papers
# from CPACK_DEBIAN_PAPERS, its copyright in LICENSE's place.
set(staged "${CPACK_TEMPORARY_INSTALL_DIRECTORY}")
if(CPACK_GENERATOR STREQUAL DEB)
    set(doc "${staged}/usr/share/doc/nearest-factorial")
    file(REMOVE "${doc}/LICENSE")
    file(COPY "${CPACK_DEBIAN_PAPERS}/copyright" "${CPACK_DEBIAN_PAPERS}/changelog.gz"
         DESTINATION "${doc}")
    file(MAKE_DIRECTORY "${staged}/usr/share/lintian/overrides")
    file(COPY_FILE "${CPACK_DEBIAN_PAPERS}/lintian-overrides"
         "${staged}/usr/share/lintian/overrides/nearest-factorial")
endif()

# rpm only lowers later times to SOURCE_DATE_EPOCH: set every time to it, whenever the sources
# were checked out.
if(DEFINED ENV{SOURCE_DATE_EPOCH})
    file(GLOB_RECURSE files LIST_DIRECTORIES true "${staged}/*")
    execute_process(COMMAND touch -h -d @$ENV{SOURCE_DATE_EPOCH} ${files}
                    COMMAND_ERROR_IS_FATAL ANY)
endif()
