# What `cmake --install` puts where, and the Debian packages CPack makes from it.
#
# Two components: `runtime` is the program (bin/xmllex), `development` the lexer library,
# its headers and the CMake package that lets another project write
#     find_package(xmllex 0.2 REQUIRED)
#     target_link_libraries(app PRIVATE xmllex::lexer)
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

set(XMLLEX_INSTALL_CMAKEDIR ${CMAKE_INSTALL_LIBDIR}/cmake/xmllex)

install(TARGETS xmllex
  RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT runtime)

install(TARGETS lexer EXPORT xmllexTargets
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT development
  INCLUDES DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
install(DIRECTORY lexer/include/xmllex
  DESTINATION ${CMAKE_INSTALL_INCLUDEDIR} COMPONENT development)
install(EXPORT xmllexTargets
  NAMESPACE xmllex::
  DESTINATION ${XMLLEX_INSTALL_CMAKEDIR} COMPONENT development)

configure_package_config_file(cmake/xmllexConfig.cmake.in
  ${PROJECT_BINARY_DIR}/xmllexConfig.cmake
  INSTALL_DESTINATION ${XMLLEX_INSTALL_CMAKEDIR})
write_basic_package_version_file(${PROJECT_BINARY_DIR}/xmllexConfigVersion.cmake
  COMPATIBILITY SameMinorVersion)
install(FILES ${PROJECT_BINARY_DIR}/xmllexConfig.cmake
              ${PROJECT_BINARY_DIR}/xmllexConfigVersion.cmake
  DESTINATION ${XMLLEX_INSTALL_CMAKEDIR} COMPONENT development)

# ---- Debian packages: xmllex (the program) and xmllex-dev (the library) -------
if(NOT WIN32)
  set(CPACK_PACKAGE_NAME xmllex)
  set(CPACK_PACKAGE_VENDOR "xmllex developers")
  set(CPACK_PACKAGE_CONTACT "xmllex developers <xmllex@localhost>")
  set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
  set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
  set(CPACK_GENERATOR DEB)
  set(CPACK_COMPONENTS_ALL runtime development)
  set(CPACK_DEB_COMPONENT_INSTALL ON)
  set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
  set(CPACK_DEBIAN_PACKAGE_SECTION devel)
  set(CPACK_DEBIAN_RUNTIME_PACKAGE_NAME xmllex)
  set(CPACK_DEBIAN_RUNTIME_PACKAGE_SECTION text)
  set(CPACK_DEBIAN_RUNTIME_PACKAGE_SHLIBDEPS ON)  # libc6, libstdc++6, libgcc-s1
  set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_NAME xmllex-dev)
  # both packages have the project's description as their synopsis
  set(CPACK_DEBIAN_RUNTIME_DESCRIPTION "Reads test.xml in the working directory and lists its tag names, attribute
names and values and inner text, each with the index, line and column at which
it was recognised.")
  set(CPACK_DEBIAN_DEVELOPMENT_DESCRIPTION "The lexer library of xmllex: the Lexeme record, its listing form and the
tokenizer, as a static library with headers and a CMake package;
find_package(xmllex) gives the target xmllex::lexer.")
  include(CPack)
endif()
