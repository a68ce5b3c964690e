#!/usr/bin/env bash
# Builds the consumer project against an installed xmllex and checks what it prints: the
# README's example of the library and its CMake lines, taken from the README as they are
# written there, and a program of the consumer's own.
#   check_consumer.sh PREFIX SCRATCH_DIR GENERATOR CXX_COMPILER VERSION
# PREFIX holds the installed tree (bin/, include/, lib/); SCRATCH_DIR is made anew; VERSION
# is the version of the build that was installed, whose MAJOR.MINOR the README asks for.
set -euo pipefail
prefix=$1 scratch=$2 generator=$3 compiler=$4 version=$5
here=$(cd "$(dirname "$0")" && pwd)
readme=$here/../../README.md

fail() {
  echo "$*" >&2
  exit 1
}

rm -rf "$scratch"
mkdir -p "$scratch/readme"
# The lines of the README's fenced blocks of one language.
blocks() {
  awk -v fence="\`\`\`$1" '$0 == fence { on = 1; next } on && $0 == "```" { on = 0 } on' "$readme"
}
blocks cpp >"$scratch/readme/app.cpp"
blocks cmake | grep -E '^(find_package\(xmllex |target_link_libraries\(app )' \
  >"$scratch/readme/lines.cmake" || true
[[ -s $scratch/readme/app.cpp && $(wc -l <"$scratch/readme/lines.cmake") == 2 ]] ||
  fail "the README has no C++ example, or not its find_package and target_link_libraries lines"
asked=$(sed -nE 's/^find_package\(xmllex ([0-9.]+) .*/\1/p' "$scratch/readme/lines.cmake")
[[ $asked == "${version%.*}" ]] ||
  fail "the README's find_package asks for xmllex $asked; this build is $version"

# only PREFIX may provide the package: no registry, no system folders
cmake -S "$here/consumer" -B "$scratch" -G "$generator" -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_CXX_COMPILER="$compiler" -DCMAKE_PREFIX_PATH="$prefix" \
  -DXMLLEX_README_EXAMPLE="$scratch/readme/app.cpp" \
  -DXMLLEX_README_LINES="$scratch/readme/lines.cmake" \
  -DCMAKE_FIND_USE_PACKAGE_REGISTRY=OFF -DCMAKE_FIND_USE_SYSTEM_PACKAGE_REGISTRY=OFF \
  -DCMAKE_FIND_USE_CMAKE_SYSTEM_PATH=OFF
found=$(sed -n 's/^xmllex_DIR:PATH=//p' "$scratch/CMakeCache.txt")
case "$found" in
  "$prefix"/*) ;;
  *) fail "xmllex was found in '$found', not below $prefix" ;;
esac
cmake --build "$scratch"
"$scratch/consumer" >"$scratch/listing"
diff -u "$here/consumer/expected.out" "$scratch/listing"
# the README's example prints the five records twice, as the consumer's first two halves do
"$scratch/app" >"$scratch/readme/listing"
diff -u <(sed '$d' "$here/consumer/expected.out") "$scratch/readme/listing"
echo "the consumer and the README's example built against $found list as expected"
