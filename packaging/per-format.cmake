# Run by CPack on the staged files before it packs: rpm only lowers later times to
# SOURCE_DATE_EPOCH, so every time is set to it, whenever the sources were checked out.
if(DEFINED ENV{SOURCE_DATE_EPOCH})
    file(GLOB_RECURSE files LIST_DIRECTORIES true "${CPACK_TEMPORARY_INSTALL_DIRECTORY}/*")
    execute_process(COMMAND touch -h -d @$ENV{SOURCE_DATE_EPOCH} ${files}
                    COMMAND_ERROR_IS_FATAL ANY)
endif()
