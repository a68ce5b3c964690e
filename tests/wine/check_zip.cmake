# Checks the Windows zip as a user unpacks it: one folder xmllex-VERSION-win64 holding
# xmllex.exe, README.md and LICENSE and nothing else, the two texts as in the sources,
# and an xmllex.exe that runs on its own under Wine and tells its version.
#   cmake -DZIP=... -DVERSION=... -DSOURCE_DIR=... -DSCRATCH=... -DWINE=... -DSETARCH=...
#         -DENVIRONMENT="NAME=value;..." -P check_zip.cmake
if(NOT EXISTS "${ZIP}")
  message(FATAL_ERROR "No Windows zip at ${ZIP}: make it with\n"
                      "  cmake --workflow --preset mingw")
endif()
file(REMOVE_RECURSE "${SCRATCH}")
file(MAKE_DIRECTORY "${SCRATCH}")
execute_process(COMMAND ${CMAKE_COMMAND} -E tar xf "${ZIP}" WORKING_DIRECTORY "${SCRATCH}"
                RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "${ZIP} does not unpack (${status})")
endif()

set(folder xmllex-${VERSION}-win64)
file(GLOB_RECURSE files LIST_DIRECTORIES false RELATIVE "${SCRATCH}" "${SCRATCH}/*")
list(SORT files)
set(expected ${folder}/LICENSE ${folder}/README.md ${folder}/xmllex.exe)
if(NOT files STREQUAL expected)
  message(FATAL_ERROR "${ZIP} holds\n  ${files}\nnot\n  ${expected}")
endif()
foreach(text LICENSE README.md)
  execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files "${SCRATCH}/${folder}/${text}"
                          "${SOURCE_DIR}/${text}" RESULT_VARIABLE differs)
  if(differs)
    message(FATAL_ERROR "${text} in the zip is not the sources' ${text}")
  endif()
endforeach()

# run in the unpacked folder: a DLL it needed and the zip lacked would stop it here
execute_process(COMMAND ${CMAKE_COMMAND} -E env ${ENVIRONMENT}
                        ${SETARCH} -R ${WINE} xmllex.exe --version
                WORKING_DIRECTORY "${SCRATCH}/${folder}" INPUT_FILE /dev/null
                RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE errors)
if(NOT status EQUAL 0 OR NOT output MATCHES "^xmllex ${VERSION}\r?\n$")
  message(FATAL_ERROR "xmllex.exe --version from the zip gave status ${status}, "
                      "output '${output}', errors '${errors}'")
endif()
message(STATUS "${ZIP} holds xmllex.exe, README.md and LICENSE, and xmllex.exe runs")
