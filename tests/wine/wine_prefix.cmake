# Makes the Wine prefix for the Windows tier anew and starts its server (ACTION=create),
# or ends that server and every process still in the prefix (ACTION=stop).
# Wine's programs run through setarch -R, without address space randomisation.
#   cmake -DWINE=... -DWINESERVER=... -DSETARCH=... -DPREFIX=... -DPROGRAM=... -DACTION=...
#         -P wine_prefix.cmake
set(environment WINEPREFIX=${PREFIX} WINEDEBUG=-all "WINEDLLOVERRIDES=mscoree,mshtml=")

if(ACTION STREQUAL "create")
  if(NOT EXISTS "${PROGRAM}")
    message(FATAL_ERROR "No Windows program at ${PROGRAM}: build it first with\n"
                        "  cmake --workflow --preset mingw")
  endif()
  file(REMOVE_RECURSE "${PREFIX}")
  string(TIMESTAMP started "%s")
  execute_process(COMMAND ${CMAKE_COMMAND} -E env ${environment}
                          ${SETARCH} -R ${WINE} wineboot --init
                  RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE output)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "wineboot failed (${status}):\n${output}")
  endif()
  # wineboot returns before the prefix is complete; the server ends when it is
  execute_process(COMMAND ${CMAKE_COMMAND} -E env ${environment} ${WINESERVER} -w)
  # One server for the whole tier, kept for a minute after its last program ends. A
  # server that a test's own wine started would keep that test's pipes open, and so the
  # test waiting, until it ended.
  execute_process(COMMAND ${CMAKE_COMMAND} -E env ${environment} ${WINESERVER} -p60
                  INPUT_FILE /dev/null OUTPUT_FILE /dev/null ERROR_FILE /dev/null)
  # Wine's own services (services.exe and the rest), started by the first program, live
  # as long as the server and would hold on to that program's streams too: start them
  # here, on /dev/null.
  execute_process(COMMAND ${CMAKE_COMMAND} -E env ${environment}
                          ${SETARCH} -R ${WINE} cmd /c exit
                  INPUT_FILE /dev/null OUTPUT_FILE /dev/null ERROR_FILE /dev/null)
  string(TIMESTAMP finished "%s")
  math(EXPR seconds "${finished} - ${started}")
  message(STATUS "Wine prefix ${PREFIX} made in ${seconds} s")
elseif(ACTION STREQUAL "stop")
  # exits 1 when no server is running, which is fine
  execute_process(COMMAND ${CMAKE_COMMAND} -E env ${environment} ${WINESERVER} -k
                  OUTPUT_QUIET ERROR_QUIET)
else()
  message(FATAL_ERROR "ACTION must be create or stop")
endif()
