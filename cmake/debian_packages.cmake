# The Debian packages CPack makes: xmllex (the program) and xmllex-dev (the library).
# Each holds /usr/share/doc/<package>/copyright (machine-readable, with the licence) and
# changelog.gz (CHANGELOG.md in Debian's format). Those are installed only into the
# packages: EXCLUDE_FROM_ALL keeps them out of a plain `cmake --install`.
include(${CMAKE_CURRENT_LIST_DIR}/gzip_command.cmake)

# Who hands the packages out: DEBFULLNAME and DEBEMAIL, as Debian's own tools take it,
# or the project's address.
if(DEFINED ENV{DEBFULLNAME} AND DEFINED ENV{DEBEMAIL})
  set(maintainer "$ENV{DEBFULLNAME} <$ENV{DEBEMAIL}>")
else()
  set(maintainer "xmllex authors <xmllex@example.org>")
endif()
set(XMLLEX_PACKAGE_MAINTAINER "${maintainer}" CACHE STRING
    "Maintainer of the Debian packages: the name and mail address of who hands them out")

# LICENSE's copyright line and the licence's text after it, each line indented by one
# space and each empty line written " .", as the copyright format wants it
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/LICENSE)
file(READ ${PROJECT_SOURCE_DIR}/LICENSE licence)
string(REGEX MATCH "Copyright \\(c\\) ([^\n]*)" copyright "${licence}")
set(copyright ${CMAKE_MATCH_1})
string(REGEX REPLACE "^.*Copyright \\(c\\) [^\n]*\n\n" "" licence "${licence}")
string(REGEX REPLACE "\n+$" "" licence "${licence}")
string(REPLACE "\n\n" "\n.\n" licence "${licence}")
string(REPLACE "\n" "\n " licence "${licence}")
file(WRITE ${PROJECT_BINARY_DIR}/debian/copyright
"Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/
Upstream-Name: xmllex

Files: *
Copyright: ${copyright}
License: Expat

License: Expat
 ${licence}
")

set(changelog_script ${PROJECT_SOURCE_DIR}/cmake/debian_changelog.cmake)
xmllex_gzip_command(compress_changelog debian/changelog debian/changelog.gz)
add_custom_command(OUTPUT debian/changelog.gz
  COMMAND ${CMAKE_COMMAND} -DINPUT=${PROJECT_SOURCE_DIR}/CHANGELOG.md
          -DOUTPUT=debian/changelog -DPACKAGE=${PROJECT_NAME}
          -DMAINTAINER=${XMLLEX_PACKAGE_MAINTAINER} -P ${changelog_script}
  COMMAND ${compress_changelog}
  DEPENDS ${PROJECT_SOURCE_DIR}/CHANGELOG.md ${changelog_script} ${XMLLEX_GZIP_SCRIPT}
  VERBATIM)
add_custom_target(debian-changelog ALL DEPENDS debian/changelog.gz)

foreach(component runtime development)
  if(component STREQUAL runtime)
    set(package xmllex)
  else()
    set(package xmllex-dev)
  endif()
  install(FILES ${PROJECT_BINARY_DIR}/debian/copyright ${PROJECT_BINARY_DIR}/debian/changelog.gz
    DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/${package}
    COMPONENT ${component} EXCLUDE_FROM_ALL)
endforeach()

set(CPACK_PACKAGE_VENDOR "xmllex authors")
set(CPACK_PACKAGE_CONTACT "${XMLLEX_PACKAGE_MAINTAINER}")
set(CPACK_GENERATOR DEB)
set(CPACK_COMPONENTS_ALL runtime development)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_RUNTIME_PACKAGE_NAME xmllex)
set(CPACK_DEBIAN_RUNTIME_PACKAGE_SECTION text)
set(CPACK_DEBIAN_RUNTIME_PACKAGE_SHLIBDEPS ON)  # libc6, libstdc++6, libgcc-s1
# -z loads the compression libraries when a compressed document comes: recommended, as
# every run without -z does without them
set(CPACK_DEBIAN_RUNTIME_PACKAGE_RECOMMENDS "zlib1g, libbz2-1.0, liblzma5, libzstd1")
set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_NAME xmllex-dev)
set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_SECTION libdevel)
# Each package's own synopsis, the first line of its description: an empty summary
# keeps CPack from putting the project's in front of both.
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "")
set(CPACK_DEBIAN_RUNTIME_DESCRIPTION "list the lexemes of an XML document
xmllex shows exactly how an XML document falls apart into lexemes. It splits
the document with a character state machine into open and close tag names,
attribute names, attribute values and inner text, and lists every lexeme with
the position, line and column of the character that completed it.
.
It is not a parser: it checks no structure and never rejects a document,
whatever bytes it holds. It reads a named file, standard input or test.xml in
the working directory.")
set(CPACK_DEBIAN_DEVELOPMENT_DESCRIPTION "static library and headers of the xmllex XML lexer
The lexer of xmllex as a C++20 static library: the Lexeme record, its listing
form and the tokenizer that splits a document into tag names, attribute names
and values and inner text, each with its position, line and column.
.
A CMake package comes with it: find_package(xmllex) gives the target
xmllex::lexer.")
