# Tests of the Windows build: its imports and version information, and every test run under wine
# with a prefix of the build's own and one persistent wineserver, booted before the first test.
get_property(wine_tests DIRECTORY PROPERTY TESTS)
add_test(NAME windows-imports
         COMMAND sh ${CMAKE_CURRENT_SOURCE_DIR}/tests/windows-imports.sh ${CMAKE_OBJDUMP}
                 $<TARGET_FILE:nearest-factorial>)
add_test(NAME windows-version
         COMMAND sh ${CMAKE_CURRENT_SOURCE_DIR}/tests/windows-version.sh ${CMAKE_RC_COMPILER}
                 $<TARGET_FILE:nearest-factorial> ${PROJECT_VERSION})

add_test(NAME wine-start COMMAND sh ${CMAKE_CURRENT_SOURCE_DIR}/tests/wine-start.sh)
add_test(NAME wine-stop COMMAND wineserver -k)
set_tests_properties(wine-start PROPERTIES FIXTURES_SETUP wine)
set_tests_properties(wine-stop PROPERTIES FIXTURES_CLEANUP wine)
set_tests_properties(${wine_tests} PROPERTIES FIXTURES_REQUIRED wine)
set_tests_properties(${wine_tests} wine-start wine-stop PROPERTIES ENVIRONMENT
    "WINEPREFIX=${CMAKE_BINARY_DIR}/wine;WINEDEBUG=-all")
