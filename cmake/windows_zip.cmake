# The Windows zip CPack makes: xmllex-<version>-win64.zip, one folder with xmllex.exe,
# README.md and LICENSE.
install(FILES README.md LICENSE DESTINATION . COMPONENT runtime)
set(CPACK_GENERATOR ZIP)
set(CPACK_PACKAGE_FILE_NAME ${CPACK_PACKAGE_NAME}-${CPACK_PACKAGE_VERSION}-win64)
# the program's component alone, in one archive: no library in the zip
set(CPACK_COMPONENTS_ALL runtime)
set(CPACK_ARCHIVE_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_GROUPING ALL_COMPONENTS_IN_ONE)
set(CPACK_COMPONENT_INCLUDE_TOPLEVEL_DIRECTORY ON)  # all in xmllex-<version>-win64/
