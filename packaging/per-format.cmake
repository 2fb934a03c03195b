# Run by CPack on the staged files before it packs each format: Debian's papers go only into the
# .deb, where copyright takes LICENSE's place.
file(GLOB_RECURSE staged LIST_DIRECTORIES true "${CPACK_TEMPORARY_INSTALL_DIRECTORY}/*")
if(CPACK_GENERATOR STREQUAL DEB)
    list(FILTER staged INCLUDE REGEX "/doc/nearest-factorial/LICENSE$")
else()
    list(FILTER staged INCLUDE REGEX "/doc/nearest-factorial/(copyright|changelog\\.gz)$|/lintian$")
endif()
file(REMOVE_RECURSE ${staged})

# rpm only lowers later times to SOURCE_DATE_EPOCH: set every time to it, whenever the sources
# were checked out.
if(DEFINED ENV{SOURCE_DATE_EPOCH})
    file(GLOB_RECURSE staged LIST_DIRECTORIES true "${CPACK_TEMPORARY_INSTALL_DIRECTORY}/*")
    execute_process(COMMAND touch -h -d @$ENV{SOURCE_DATE_EPOCH} ${staged}
                    COMMAND_ERROR_IS_FATAL ANY)
endif()
