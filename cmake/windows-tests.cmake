# Tests of the Windows build: its imports and version information, and every test run under wine
# with a prefix of the build's own and one persistent wineserver.  The prefix is booted before the
# first test, with its output away from CTest, so that no test waits on wine's helper processes
# holding its pipes.
get_property(wine_tests DIRECTORY PROPERTY TESTS)
add_test(NAME windows-imports
         COMMAND sh ${CMAKE_CURRENT_SOURCE_DIR}/tests/windows-imports.sh ${CMAKE_OBJDUMP}
                 $<TARGET_FILE:nearest-factorial>)
add_test(NAME windows-version
         COMMAND sh ${CMAKE_CURRENT_SOURCE_DIR}/tests/windows-version.sh ${CMAKE_RC_COMPILER}
                 $<TARGET_FILE:nearest-factorial> ${PROJECT_VERSION})

add_test(NAME wine-start COMMAND sh -c
         "mkdir -p \"$WINEPREFIX\" && { wineserver -p && wine wineboot -i; } </dev/null >/dev/null 2>&1")
add_test(NAME wine-stop COMMAND wineserver -k)
set_tests_properties(wine-start PROPERTIES FIXTURES_SETUP wine)
set_tests_properties(wine-stop PROPERTIES FIXTURES_CLEANUP wine)
set_tests_properties(${wine_tests} PROPERTIES FIXTURES_REQUIRED wine)
set_tests_properties(${wine_tests} wine-start wine-stop PROPERTIES ENVIRONMENT
    "WINEPREFIX=${CMAKE_BINARY_DIR}/wine;WINEDEBUG=-all;WINEDLLOVERRIDES=mscoree,mshtml,winemenubuilder.exe=")
