# Runs xmllex under valgrind in a directory of its own and fails on any definite or
# indirect leak, any memory error, or a run that does not list the document.
#   -DVALGRIND=... -DPROGRAM=... -DWORK_DIR=... and either
#   -DDOCUMENT=file      lists a copy of that file
#   -DREPEAT=n           lists a generated document of n elements of every kind of lexeme
file(REMOVE_RECURSE "${WORK_DIR}")
file(MAKE_DIRECTORY "${WORK_DIR}")
if(DEFINED DOCUMENT)
  configure_file("${DOCUMENT}" "${WORK_DIR}/test.xml" COPYONLY)
else()
  set(element "<item id=\"7\" name='x y'>text &amp; more</item>\n<?pi a='1'?><e/>\n")
  string(REPEAT "${element}" ${REPEAT} body)
  file(WRITE "${WORK_DIR}/test.xml" "<root>\n${body}</root>\n")
endif()

execute_process(
  COMMAND "${VALGRIND}" --quiet --leak-check=full --errors-for-leak-kinds=definite,indirect
          --error-exitcode=1 "${PROGRAM}"
  WORKING_DIRECTORY "${WORK_DIR}"
  INPUT_FILE /dev/null
  OUTPUT_FILE "${WORK_DIR}/listing"
  ERROR_VARIABLE report
  RESULT_VARIABLE status)
file(SIZE "${WORK_DIR}/listing" listed)
if(NOT status EQUAL 0 OR NOT report STREQUAL "" OR listed EQUAL 0)
  message(FATAL_ERROR "status ${status}, ${listed} bytes listed, valgrind says:\n${report}")
endif()
