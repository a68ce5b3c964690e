# The manual page, xmllex(1), installed with the program. Written by hand; the build fills
# in the version and compresses it as Debian wants (gzip -9n: no name or time stamp
# inside, so the same page gives the same bytes).
# The page's date is the release's: the date of this version's heading in CHANGELOG.md,
# "## 0.4.0 — 2026-12-25 17:10 UTC".
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/CHANGELOG.md)
file(STRINGS ${PROJECT_SOURCE_DIR}/CHANGELOG.md release ENCODING UTF-8
     REGEX "^## ${PROJECT_VERSION} .* [0-9][0-9][0-9][0-9]-[0-9][0-9]-[0-9][0-9] ")
string(REGEX MATCH "[0-9][0-9][0-9][0-9]-[0-9][0-9]-[0-9][0-9]" XMLLEX_RELEASE_DATE "${release}")
if(NOT XMLLEX_RELEASE_DATE)
  message(FATAL_ERROR "CHANGELOG.md has no heading \"## ${PROJECT_VERSION} — YYYY-MM-DD HH:MM UTC\" "
                      "for the manual page's date")
endif()
configure_file(man/xmllex.1.in ${PROJECT_BINARY_DIR}/man/xmllex.1 @ONLY)
include(${CMAKE_CURRENT_LIST_DIR}/gzip_command.cmake)
xmllex_gzip_command(compress_manual man/xmllex.1 man/xmllex.1.gz)
add_custom_command(OUTPUT man/xmllex.1.gz
  COMMAND ${compress_manual}
  DEPENDS ${PROJECT_BINARY_DIR}/man/xmllex.1 ${XMLLEX_GZIP_SCRIPT}
  VERBATIM)
add_custom_target(manual ALL DEPENDS man/xmllex.1.gz)
install(FILES ${PROJECT_BINARY_DIR}/man/xmllex.1.gz
  DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT runtime)
