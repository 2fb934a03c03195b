# CHANGELOG.md as a Debian changelog and an RPM %changelog.  The file is walked line by line as
# text, never as a CMake list, so that every line arrives as written, whatever it holds.  Its
# lines are "# Changelog", blank lines, "## VERSION - YYYY-MM-DD", "- entry" and "  more of it";
# any other fails, naming it.  The newest version must be the project's.
# As a script: cmake -DCHANGELOG=FILE -DVERSION=V -DCONTACT="Name <address>" -DNEWEST_DATE="..."
#                    -DOUT=DIR -P changelog.cmake   (writes DIR/changelog and DIR/rpm-changelog)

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

# convert_changelog(FILE VERSION CONTACT NEWEST_DATE DEBIAN RPM): sets DEBIAN and RPM to the two
# changelogs, signed by CONTACT.  Each release's Debian trailer is signed at midnight of its day,
# the newest at NEWEST_DATE, so that it is later than the last one.  A trailer needs an address:
# while the contact has none, it is empty.
function(convert_changelog file project_version contact newest_date debian_var rpm_var)
    set(signer "${contact}")
    if(NOT signer MATCHES "<.*>$")
        string(APPEND signer " <>")
    endif()
    file(READ "${file}" text)
    set(debian "")
    set(rpm "")
    set(number 0)
    while(NOT text STREQUAL "")
        string(FIND "${text}" "\n" end)
        if(end LESS 0)
            string(LENGTH "${text}" end)
        endif()
        string(SUBSTRING "${text}" 0 ${end} line)
        math(EXPR end "${end} + 1")
        string(SUBSTRING "${text}" ${end} -1 text)
        math(EXPR number "${number} + 1")
        if(line MATCHES "^## ([0-9]+\\.[0-9]+\\.[0-9]+) - ([0-9]+-[0-9][0-9]-[0-9][0-9])$")
            set(version ${CMAKE_MATCH_1})
            release_dates(${CMAKE_MATCH_2} debian_date rpm_date)
            if(debian STREQUAL "")
                if(NOT version STREQUAL project_version)
                    message(FATAL_ERROR "${file}:${number}: the newest entry is ${version}, but "
                                        "the project is ${project_version}: add its entry first")
                endif()
                set(debian_date "${newest_date}")
            else()
                string(APPEND debian "\n -- ${signer}  ${last_date}\n\n")
                string(APPEND rpm "\n")
            endif()
            set(last_date "${debian_date}")
            string(APPEND debian "nearest-factorial (${version}) unstable; urgency=medium\n\n")
            string(APPEND rpm "* ${rpm_date} ${contact} - ${version}-1\n")
        elseif(line MATCHES "^(- |  )(.+)$" AND NOT debian STREQUAL "")
            set(rest "${CMAKE_MATCH_2}")
            set(bullet "  * ")
            set(rpm_bullet "- ")
            if(CMAKE_MATCH_1 STREQUAL "  ")
                set(bullet "    ")
                set(rpm_bullet "  ")
            endif()
            string(APPEND debian "${bullet}${rest}\n")
            string(REPLACE "%" "%%" rest "${rest}")  # rpmbuild expands macros in %changelog
            string(APPEND rpm "${rpm_bullet}${rest}\n")
        elseif(NOT line STREQUAL "" AND NOT (number EQUAL 1 AND line STREQUAL "# Changelog"))
            message(FATAL_ERROR "${file}:${number}: a line of no form the changelog knows (a "
                                "\"## VERSION - YYYY-MM-DD\" heading, an entry after \"- \", "
                                "more of it after two spaces, or blank):\n${line}")
        endif()
    endwhile()
    if(debian STREQUAL "")
        message(FATAL_ERROR "${file}: no \"## VERSION - YYYY-MM-DD\" entry")
    endif()
    string(APPEND debian "\n -- ${signer}  ${last_date}\n")
    set(${debian_var} "${debian}" PARENT_SCOPE)
    set(${rpm_var} "${rpm}" PARENT_SCOPE)
endfunction()

if(CMAKE_SCRIPT_MODE_FILE STREQUAL CMAKE_CURRENT_LIST_FILE)
    convert_changelog("${CHANGELOG}" "${VERSION}" "${CONTACT}" "${NEWEST_DATE}" debian rpm)
    file(WRITE "${OUT}/changelog" "${debian}")
    file(WRITE "${OUT}/rpm-changelog" "${rpm}")
endif()
