# The gzip -9n step of the files that are installed compressed (the manual page, the
# Debian changelog): gzip found once, and the command that runs gzip.cmake on a file.
include_guard(GLOBAL)
find_program(XMLLEX_GZIP gzip REQUIRED)
set(XMLLEX_GZIP_SCRIPT ${CMAKE_CURRENT_LIST_DIR}/gzip.cmake)

# Sets `variable` to the command that compresses `input` into `output`; a custom command
# that runs it depends on ${XMLLEX_GZIP_SCRIPT} too.
function(xmllex_gzip_command variable input output)
  set(${variable} ${CMAKE_COMMAND} -DGZIP=${XMLLEX_GZIP} -DINPUT=${input} -DOUTPUT=${output}
      -P ${XMLLEX_GZIP_SCRIPT} PARENT_SCOPE)
endfunction()
