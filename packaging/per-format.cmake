# Run by CPack on the staged files: the manual page compressed, as dist's other packages hold
# it; and every time SOURCE_DATE_EPOCH, for rpm only lowers later times to it.
file(GLOB_RECURSE pages "${CPACK_TEMPORARY_INSTALL_DIRECTORY}/*.1")
list(FILTER pages INCLUDE REGEX "/man/man1/[^/]+\\.1$")
foreach(page IN LISTS pages)
    execute_process(COMMAND gzip -9nf ${page} COMMAND_ERROR_IS_FATAL ANY)
endforeach()
# The release's modes, whatever a setgid folder or a default ACL above the build gave them.
execute_process(COMMAND chmod -R u+w,go-w,a+rX,ug-s ${CPACK_TEMPORARY_INSTALL_DIRECTORY}
                COMMAND_ERROR_IS_FATAL ANY)
if(DEFINED ENV{SOURCE_DATE_EPOCH})
    file(GLOB_RECURSE files LIST_DIRECTORIES true "${CPACK_TEMPORARY_INSTALL_DIRECTORY}/*")
    execute_process(COMMAND touch -h -d @$ENV{SOURCE_DATE_EPOCH} ${files}
                    COMMAND_ERROR_IS_FATAL ANY)
endif()
