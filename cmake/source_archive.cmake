# The source archive CPack makes, xmllex-<version>.tar.gz: what the repository holds,
# without build trees, editor and tool files. CPack writes
# these patterns into its configuration as they are, so they do without backslashes: a
# character that stands for itself is put in brackets, in the source folder's path too.
string(REGEX REPLACE "([.+*?()$|[])" "[\\1]" source_dir "${PROJECT_SOURCE_DIR}")
set(CPACK_SOURCE_GENERATOR TGZ)
set(CPACK_SOURCE_PACKAGE_FILE_NAME ${CPACK_PACKAGE_NAME}-${CPACK_PACKAGE_VERSION})
set(CPACK_SOURCE_IGNORE_FILES
  "^${source_dir}/[.]git$" "^${source_dir}/[.]git/"
  "^${source_dir}/build/" "^${source_dir}/out/" "/[.]cache/" "/node_modules/"
  "/test-results/" "/playwright-report/" "/[.]vscode/" "/[.]idea/" "/[.]DS_Store$"
  "/compile_commands[.]json$" "~$" "[.]sw[a-p]$" "/[.]#" "/#[^/]*#$" "[.]orig$" "[.]rej$"
  # cpack run in the source folder leaves its staging folder and packages there
  "/_CPack_Packages/" "^${source_dir}/[^/]*[.](tar[.]gz|zip|deb)$")
