# The manual page, xmllex(1), installed with the program. Written by hand; the build fills
# in the version and compresses it as Debian wants (gzip -9n: no name or time stamp
# inside, so the same page gives the same bytes).
configure_file(man/xmllex.1.in ${PROJECT_BINARY_DIR}/man/xmllex.1 @ONLY)
find_program(XMLLEX_GZIP gzip REQUIRED)
set(gzip_script ${PROJECT_SOURCE_DIR}/cmake/gzip.cmake)
add_custom_command(OUTPUT man/xmllex.1.gz
  COMMAND ${CMAKE_COMMAND} -DGZIP=${XMLLEX_GZIP} -DINPUT=man/xmllex.1
          -DOUTPUT=man/xmllex.1.gz -P ${gzip_script}
  DEPENDS ${PROJECT_BINARY_DIR}/man/xmllex.1 ${gzip_script}
  VERBATIM)
add_custom_target(manual ALL DEPENDS man/xmllex.1.gz)
install(FILES ${PROJECT_BINARY_DIR}/man/xmllex.1.gz
  DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT runtime)
