# Run by CPack on the staged files before it packs each format: Debian's papers go only into the
# .deb, where copyright takes LICENSE's place.
file(GLOB_RECURSE staged LIST_DIRECTORIES true "${CPACK_TEMPORARY_INSTALL_DIRECTORY}/*")
if(CPACK_GENERATOR STREQUAL DEB)
    list(FILTER staged INCLUDE REGEX "/doc/nearest-factorial/LICENSE$")
else()
    list(FILTER staged INCLUDE REGEX "/doc/nearest-factorial/(copyright|changelog\\.gz)$|/lintian$")
endif()
file(REMOVE_RECURSE ${staged})
