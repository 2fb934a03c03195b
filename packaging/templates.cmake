# Fills packaging/templates in the current folder (packaging/dist's OUTDIR, or a package's files),
# each file dated SOURCE_DATE_EPOCH:
#   -DKIND=sources -DURL=U   nearest-factorial.sources, which adds the apt repository at U
#   -DKIND=repo -DURL=U      nearest-factorial.repo, the dnf and zypper repository at U, which
#                            the release package installs beside the keys it names
#   -DKIND=manifests -DURL=U -DVERSION=V -DZIP=Z
#                            winget's manifests, laid out as winget-pkgs keeps them, and Scoop's,
#                            which name the zip Z at U, with its SHA-256
# Usage: cmake -DKIND=... -P packaging/templates.cmake
cmake_policy(VERSION 3.25)
set(templates ${CMAKE_CURRENT_LIST_DIR}/templates)
if(NOT "$ENV{SOURCE_DATE_EPOCH}" MATCHES "^[0-9]+$")
    message(FATAL_ERROR "set SOURCE_DATE_EPOCH to the release time, as packaging/dist does")
endif()
# fill(TEMPLATE [OUT]): packaging/templates/TEMPLATE.in, filled, as OUT (default TEMPLATE).
function(fill template)
    set(out ${template})
    if(ARGC GREATER 1)
        set(out ${ARGV1})
    endif()
    configure_file(${templates}/${template}.in ${out} @ONLY)
    execute_process(COMMAND touch -d @$ENV{SOURCE_DATE_EPOCH} ${out} COMMAND_ERROR_IS_FATAL ANY)
endfunction()

if(KIND MATCHES "^(sources|repo)$" AND URL)
    fill(nearest-factorial.${KIND})
elseif(KIND STREQUAL manifests AND URL AND VERSION AND ZIP)
    string(REGEX REPLACE "[.]zip$" "" TOP ${ZIP})
    file(SHA256 ${ZIP} SHA256)
    string(TOUPPER ${SHA256} SHA256_UPPER)
    set(id NearestFactorial.NearestFactorial)
    set(winget winget/manifests/n/NearestFactorial/NearestFactorial/${VERSION})
    foreach(manifest ${id}.yaml ${id}.installer.yaml ${id}.locale.en-US.yaml)
        fill(winget/${manifest} ${winget}/${manifest})
    endforeach()
    fill(scoop/nearest-factorial.json)
    execute_process(COMMAND find winget scoop -type d -exec touch -d @$ENV{SOURCE_DATE_EPOCH} {} +
        COMMAND_ERROR_IS_FATAL ANY)
else()
    message(FATAL_ERROR "usage: cmake -DKIND=sources|repo -DURL=U, or -DKIND=manifests -DURL=U "
        "-DVERSION=V -DZIP=Z, -P packaging/templates.cmake")
endif()
