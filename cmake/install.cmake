# What `cmake --install` puts where. Two components: `runtime` is the program
# (bin/xmllex), `development` the lexer library, its headers and the CMake package that
# lets another project write
#     find_package(xmllex MAJOR.MINOR REQUIRED)
#     target_link_libraries(app PRIVATE xmllex::lexer)
# with MAJOR.MINOR those of the project's version, set once in project() of the top-level
# CMakeLists.txt: the package's version file takes it from there, and a request for
# another minor version is refused (SameMinorVersion).
# The same library is described for pkg-config too (xmllex.pc).
# The manual page, the Debian packages, the source archive and the Windows zip each have
# a file of their own beside this one.
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

# The name and version of every package and archive CPack makes, the project's own, and
# the program in them without its symbols: they go nowhere.
set(CPACK_PACKAGE_NAME ${PROJECT_NAME})
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_STRIP_FILES ON)

set(XMLLEX_INSTALL_CMAKEDIR ${CMAKE_INSTALL_LIBDIR}/cmake/xmllex)

# the Windows zip holds xmllex.exe, README.md and LICENSE side by side
if(WIN32)
  set(XMLLEX_INSTALL_BINDIR .)
else()
  set(XMLLEX_INSTALL_BINDIR ${CMAKE_INSTALL_BINDIR})
endif()
install(TARGETS xmllex
  RUNTIME DESTINATION ${XMLLEX_INSTALL_BINDIR} COMPONENT runtime)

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
  VERSION ${PROJECT_VERSION} COMPATIBILITY SameMinorVersion)
install(FILES ${PROJECT_BINARY_DIR}/xmllexConfig.cmake
              ${PROJECT_BINARY_DIR}/xmllexConfigVersion.cmake
  DESTINATION ${XMLLEX_INSTALL_CMAKEDIR} COMPONENT development)

# pkg-config's file of the library, for builds that do not use CMake. Where the system has
# a folder for each architecture (Debian's lib/x86_64-linux-gnu), it goes into that one's
# pkgconfig folder, which pkg-config searches also when it cross-compiles.
if(CMAKE_LIBRARY_ARCHITECTURE)
  set(XMLLEX_INSTALL_PKGCONFIGDIR ${CMAKE_INSTALL_LIBDIR}/${CMAKE_LIBRARY_ARCHITECTURE}/pkgconfig)
else()
  set(XMLLEX_INSTALL_PKGCONFIGDIR ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
endif()
file(RELATIVE_PATH XMLLEX_PC_TO_PREFIX /prefix/${XMLLEX_INSTALL_PKGCONFIGDIR} /prefix)
string(REGEX REPLACE "/$" "" XMLLEX_PC_TO_PREFIX "${XMLLEX_PC_TO_PREFIX}")
configure_file(cmake/xmllex.pc.in ${PROJECT_BINARY_DIR}/xmllex.pc @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/xmllex.pc
  DESTINATION ${XMLLEX_INSTALL_PKGCONFIGDIR} COMPONENT development)
