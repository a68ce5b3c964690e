# The end-to-end tests once more, against the Windows build (XMLLEX_WINDOWS_PROGRAM) run
# under Wine in a prefix of its own below this build folder. The harness, told that the
# program is a Windows one, checks the text-mode line ends and the pause prompt and hands
# the tests the listing as the POSIX build writes it; the cases that need a POSIX
# terminal or resource limits skip themselves.
find_program(XMLLEX_WINE NAMES wine64 wine PATHS /usr/lib/wine REQUIRED)
find_program(XMLLEX_WINESERVER NAMES wineserver64 wineserver PATHS /usr/lib/wine REQUIRED)
# Wine's programs run without address space randomisation, which now and then puts the
# loader's heap where Wine must map each process's shared user data (see program_run.cpp);
# the tests' own harness turns it off for the programs it starts.
find_program(XMLLEX_SETARCH setarch REQUIRED)

set(wine_prefix ${CMAKE_CURRENT_BINARY_DIR}/wine-prefix)
# no Mono or Gecko installer dialogs when the prefix is made
set(wine_environment WINEPREFIX=${wine_prefix} WINEDEBUG=-all "WINEDLLOVERRIDES=mscoree,mshtml=")
set(wine_script ${CMAKE_CURRENT_LIST_DIR}/wine_prefix.cmake)
set(wine_script_args -DWINE=${XMLLEX_WINE} -DWINESERVER=${XMLLEX_WINESERVER}
    -DSETARCH=${XMLLEX_SETARCH}
    -DPREFIX=${wine_prefix} -DPROGRAM=${XMLLEX_WINDOWS_PROGRAM})

add_test(NAME wine.prefix COMMAND ${CMAKE_COMMAND} ${wine_script_args} -DACTION=create -P ${wine_script})
add_test(NAME wine.stop COMMAND ${CMAKE_COMMAND} ${wine_script_args} -DACTION=stop -P ${wine_script})
set_tests_properties(wine.prefix PROPERTIES FIXTURES_SETUP wine_prefix LABELS wine TIMEOUT 300)
set_tests_properties(wine.stop PROPERTIES FIXTURES_CLEANUP wine_prefix LABELS wine)

gtest_discover_tests(e2e_tests TEST_PREFIX wine. TEST_LIST wine_e2e_tests)

# Properties with lists in them cannot go through gtest_discover_tests; a file that CTest
# reads after the discovered tests sets them.
set(environment XMLLEX_PROGRAM=${XMLLEX_WINDOWS_PROGRAM} XMLLEX_LAUNCHER=${XMLLEX_WINE}
    XMLLEX_PLATFORM=windows ${wine_environment})
file(GENERATE OUTPUT ${CMAKE_CURRENT_BINARY_DIR}/wine_tests.cmake CONTENT
"set_tests_properties(\${wine_e2e_tests} PROPERTIES
  ENVIRONMENT \"${environment}\"
  FIXTURES_REQUIRED wine_prefix LABELS wine TIMEOUT 300)
")
set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${CMAKE_CURRENT_BINARY_DIR}/wine_tests.cmake)

# The zip that the mingw workflow packs beside the program: its contents, and its
# xmllex.exe run under Wine.
get_filename_component(windows_build ${XMLLEX_WINDOWS_PROGRAM} DIRECTORY)
get_filename_component(windows_build ${windows_build} DIRECTORY)
set(XMLLEX_WINDOWS_ZIP ${windows_build}/xmllex-${PROJECT_VERSION}-win64.zip CACHE FILEPATH
    "The Windows zip the mingw workflow makes")
add_test(NAME wine.zip
  COMMAND ${CMAKE_COMMAND} -DZIP=${XMLLEX_WINDOWS_ZIP} -DVERSION=${PROJECT_VERSION}
          -DSOURCE_DIR=${PROJECT_SOURCE_DIR} -DSCRATCH=${CMAKE_CURRENT_BINARY_DIR}/zip
          -DWINE=${XMLLEX_WINE} -DSETARCH=${XMLLEX_SETARCH}
          "-DENVIRONMENT=${wine_environment}"
          -P ${CMAKE_CURRENT_LIST_DIR}/check_zip.cmake)
set_tests_properties(wine.zip PROPERTIES FIXTURES_REQUIRED wine_prefix LABELS wine TIMEOUT 300)
